#pragma once
// Data-aware edits: one DataLink binds a widget to a field of a Dataset.
//
// Supported widgets: QLineEdit (also DbButtonEdit), QPlainTextEdit,
// QComboBox (editable or not), QSpinBox, QDoubleSpinBox, QCheckBox,
// QDateEdit. The widget shows the field's display text, and its edit text
// while it has the focus. The first change the user makes puts a browsing
// dataset into Edit; the text is written back with Field::setText when
// editing finishes (Enter or leaving the widget; at once for check boxes
// and non-editable combo boxes). A refused text is reported through the
// Prompter and the focus returns to the widget.
//
// Text fields limit input to the field's size in code page 932 bytes (an
// identifier field entered by code: the code's width, Field::entrySize). The
// widget is read-only while the field, the link or the dataset does not
// allow changes. A save handler calls DataLink::updateFocused() (or moves
// the focus) so that the text being typed reaches the record before post.
#include <QLineEdit>
#include <QPointer>
#include <QValidator>

#include "data/Dataset.h"

class QAction;

// Accepts a text only while it fits into maxBytes code page 932 bytes.
class Cp932Validator : public QValidator {
    Q_OBJECT
public:
    explicit Cp932Validator(int maxBytes, QObject *parent = nullptr) : QValidator(parent), m_max(maxBytes) {}
    int maxBytes() const { return m_max; }
    void setMaxBytes(int n) { m_max = n; }
    State validate(QString &input, int &pos) const override;
    void fixup(QString &input) const override;

private:
    int m_max;
};

// Limits what can be typed, pasted or committed into an edit to maxBytes
// code page 932 bytes (the size of the column the text goes into), never
// splitting a character. Texts the program sets itself are not limited.
void LimitBytes(QLineEdit *edit, int maxBytes);
// The byte limit of an edit (LimitBytes, or its field's), 0 when none.
int ByteLimit(const QLineEdit *edit);
// Puts a text the program hands over (a caller's code into a picker's
// filter, a code into a condition row) into a limited edit: what does not
// fit is left out, never splitting a character.
void SetLimitedText(QLineEdit *edit, const QString &text);

class DataLink : public QObject {
    Q_OBJECT
public:
    // The link belongs to the widget and goes away with it.
    DataLink(QWidget *widget, Dataset *dataset, const QString &fieldName);
    ~DataLink() override;

    static DataLink *of(const QWidget *widget);   // the link of a widget (or of its editor's parent)
    // Writes the focused widget's pending text; false when the field refused it.
    static bool updateFocused();

    QWidget *widget() const { return m_widget; }
    Dataset *dataset() const { return m_ds; }
    QString fieldName() const { return m_fieldName; }
    Field *field() const;   // nullptr while the dataset has no such field

    void setReadOnly(bool on);
    bool readOnly() const { return m_readOnly; }
    bool canModify() const;
    bool isModified() const { return m_modified; }

    // Check boxes: the values stored for checked and unchecked
    // (default "True" / "False"; an invalid QVariant stores NULL).
    void setCheckValues(const QVariant &checked, const QVariant &unchecked);

    bool updateRecord();   // writes a pending change; false when refused
    void refresh();        // shows the field again, dropping a pending change

signals:
    void written();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void userChanged();
    void applyReadOnly();
    void applyLimit();
    QString widgetText() const;
    bool hasFocus() const;

    QPointer<QWidget> m_widget;
    QPointer<Dataset> m_ds;
    QString m_fieldName;
    bool m_readOnly = false;
    bool m_modified = false;
    bool m_updating = false;
    bool m_writing = false;
    bool m_windowFocusOut = false;   // the last focus went to another window
    QVariant m_checked = QStringLiteral("True");
    QVariant m_unchecked = QStringLiteral("False");
    Cp932Validator *m_validator = nullptr;
};

// A line edit with a trailing button (the picker or next-code button).
class DbButtonEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit DbButtonEdit(QWidget *parent = nullptr);
    QAction *buttonAction() const { return m_button; }
    void setButtonVisible(bool on);

signals:
    void buttonClicked();

private:
    QAction *m_button;
};
