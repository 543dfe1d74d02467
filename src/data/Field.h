#pragma once
// A field of a Dataset: its name, type, size, presentation (label, width,
// formats, alignment) and events, and the value of the dataset's active row.
//
// Value semantics (as the component library this replaces had them):
// - NULL is an invalid QVariant; isNull() also treats a typed null as NULL.
// - Assigning needs the dataset in Edit or Insert state (or, for calculated
//   and in-memory fields, inside onCalcFields); otherwise DatasetError.
// - An empty text assigned to a String field stores NULL; strings longer
//   than size() bytes (code page 932) are cut to fit.
// - onValidate runs before the value is stored (throw to refuse it);
//   onChange runs after every assignment in Edit or Insert state, also
//   when the same value is assigned again. Neither runs inside
//   onCalcFields.
// - text()/displayText() is the grid's text: onGetText(field, true) when
//   set, else the value through displayFormat. editText() is the text of an
//   edit control: onGetText(field, false), else through editFormat (or
//   displayFormat when editFormat is empty; dates ignore displayFormat).
//   setText() goes through onSetText when set, else parses the text
//   (empty text clears the field).
#include "data/Connection.h"
#include "data/Money.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QVariant>
#include <Qt>
#include <functional>

class Dataset;

// Errors of the dataset layer; a DbError, so callers that catch database
// errors also catch these.
class DatasetError : public DbError {
public:
    using DbError::DbError;
};

enum class FieldType { String, SmallInt, Integer, Float, Money, Date, DateTime };

enum class FieldKind {
    Data,           // a column of the query / table
    Calculated,     // set by onCalcFields, never sent to the database
    Lookup,         // read from another dataset by key, never stored
    InternalCalc,   // in-memory: stored in the row, set by code, not sent
};

class Field {
public:
    Dataset &dataset() const { return *m_ds; }
    int index() const { return m_index; }   // position in the dataset and in its rows
    const QString &fieldName() const { return m_name; }
    FieldType type() const { return m_type; }
    FieldKind kind() const { return m_kind; }
    bool isNumeric() const;
    // A moment shown and typed as a date alone (its edit or display format
    // has no time of day): a text that is not a date is told as a date's.
    bool takesDateOnly() const;
    bool isDataField() const { return m_kind == FieldKind::Data; }

    // Presentation. Setters return the field so definitions can be chained.
    int size() const { return m_size; }   // String: bytes of code page 932 (0 = unlimited)
    Field &setSize(int bytes) { m_size = bytes; return *this; }
    // The bytes of text an edit bound to the field takes (code page 932).
    // 0: the field's size, or no limit for a field whose text goes through
    // onSetText (an identifier field takes a code, which may be of another
    // width: that field sets the width of the code it takes).
    int entrySize() const { return m_entrySize > 0 ? m_entrySize : (onSetText ? 0 : m_size); }
    Field &setEntrySize(int bytes) { m_entrySize = bytes; return *this; }
    QString displayLabel() const { return m_label.isEmpty() ? m_name : m_label; }   // grid title, may hold ";"
    Field &setDisplayLabel(const QString &s) { m_label = s; return *this; }
    int displayWidth() const;   // characters
    Field &setDisplayWidth(int chars) { m_width = chars; return *this; }
    bool visible() const { return m_visible; }
    Field &setVisible(bool b) { m_visible = b; return *this; }
    bool required() const { return m_required; }
    Field &setRequired(bool b) { m_required = b; return *this; }
    bool readOnly() const { return m_readOnly; }
    Field &setReadOnly(bool b) { m_readOnly = b; return *this; }
    Qt::Alignment alignment() const;   // default: numbers right, others left
    Field &setAlignment(Qt::Alignment a) { m_align = a; m_alignSet = true; return *this; }
    const QString &displayFormat() const { return m_displayFormat; }
    Field &setDisplayFormat(const QString &f) { m_displayFormat = f; return *this; }
    const QString &editFormat() const { return m_editFormat; }
    Field &setEditFormat(const QString &f) { m_editFormat = f; return *this; }

    // Lookup definition (kind Lookup): the value is
    // lookupDataset.lookup(lookupKeyFields, <values of keyFields here>, lookupResultField).
    // Several key fields are separated by ";".
    Field &setLookup(Dataset *lookupDataset, const QString &lookupKeyFields,
                     const QString &lookupResultField, const QString &keyFields);
    Dataset *lookupDataset() const { return m_lookupDs; }
    const QString &lookupKeyFields() const { return m_lookupKeys; }
    const QString &lookupResultField() const { return m_lookupResult; }
    const QString &keyFields() const { return m_keyFields; }

    // How the resolver uses the field (data fields only).
    bool inUpdate() const { return m_inUpdate; }
    Field &setInUpdate(bool b) { m_inUpdate = b; return *this; }
    bool inWhere() const { return m_inWhere; }
    Field &setInWhere(bool b) { m_inWhere = b; return *this; }
    bool inKey() const { return m_inKey; }
    Field &setInKey(bool b) { m_inKey = b; return *this; }

    // Events.
    std::function<void(Field &)> onChange;
    std::function<void(Field &, const QVariant &newValue)> onValidate;
    std::function<QString(Field &, bool displayText)> onGetText;
    std::function<void(Field &, const QString &text)> onSetText;

    // Value of the active row.
    QVariant value() const;
    void setValue(const QVariant &v);
    bool isNull() const;
    void clear() { setValue(QVariant()); }
    QString asString() const;      // plain text, no format ("" for NULL)
    int asInteger() const;         // 0 for NULL
    qint64 asLargeInt() const;
    double asFloat() const;
    Money asMoney() const;         // NULL counts as 0
    QDate asDate() const;
    QDateTime asDateTime() const;
    void setAsString(const QString &s) { setValue(s.isEmpty() ? QVariant() : QVariant(s)); }
    void setAsMoney(Money m) { setValue(m.toDouble()); }

    QString text() const { return displayText(); }
    QString displayText() const;
    QString editText() const;
    void setText(const QString &text);
    // The text formats without the hooks (what onGetText falls back to).
    QString formattedText(bool displayText) const;
    // Parses text by the field's type and stores it (what onSetText replaces).
    void parseText(const QString &text);

    // Converts a value to the field's storage type (NULL stays NULL).
    QVariant normalized(const QVariant &v) const;

private:
    friend class Dataset;
    Field(Dataset *ds, int index, const QString &name, FieldType type, int size, FieldKind kind);

    Dataset *m_ds;
    int m_index;
    QString m_name;
    FieldType m_type;
    FieldKind m_kind;
    int m_size;
    int m_entrySize = 0;
    QString m_label;
    int m_width = 0;
    bool m_visible = true;
    bool m_required = false;
    bool m_readOnly = false;
    bool m_alignSet = false;
    Qt::Alignment m_align = Qt::AlignLeft;
    QString m_displayFormat;
    QString m_editFormat;
    Dataset *m_lookupDs = nullptr;
    QString m_lookupKeys;
    QString m_lookupResult;
    QString m_keyFields;
    bool m_inUpdate = true;
    bool m_inWhere = true;
    bool m_inKey = false;
};

// NULL (invalid or typed null) test for stored values.
inline bool isNullValue(const QVariant &v) { return !v.isValid() || v.isNull(); }
