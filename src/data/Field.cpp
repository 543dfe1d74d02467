/*
 * Converts the values of a dataset's columns between stored form, typed results and text. A Field
 * holds no value of its own: value() asks the dataset for the active row or looks the value up in
 * another dataset, and the typed getters and default texts start from there. Writing runs from
 * setText() through parseText() to setValue(), where normalized() brings the value to the column's
 * storage type before the dataset takes it. Hooks for text replace the default path, which stays
 * reachable through formattedText() and parseText().
 */
#include "data/Field.h"

#include "data/Dataset.h"
#include "data/FieldFormat.h"
#include "data/TextBytes.h"

#include <cmath>

Field::Field(Dataset *ds, int index, const QString &name, FieldType type, int size, FieldKind kind)
    : m_ds(ds), m_index(index), m_name(name), m_type(type), m_kind(kind), m_size(size)
{
}

bool Field::isNumeric() const
{
    switch (m_type) {
    case FieldType::SmallInt:
    case FieldType::Integer:
    case FieldType::Float:
    case FieldType::Money:
        return true;
    default:
        return false;
    }
}

bool Field::takesDateOnly() const
{
    if (m_type == FieldType::Date) return true;
    if (m_type != FieldType::DateTime) return false;
    // The edit format decides when there is one, else the display format: "yyyy/mm/dd" makes a
    // date only, "yyyy/mm/dd h:nn" does not. Without a format the answer is false.
    const QString format = (m_editFormat.isEmpty() ? m_displayFormat : m_editFormat).toLower();
    if (format.isEmpty()) return false;
    // The letters of a time of day: hours, minutes, seconds, milliseconds,
    // am/pm, and the whole time ("t") or date and time ("c").
    for (const QChar c : format)
        if (c == QLatin1Char('h') || c == QLatin1Char('n') || c == QLatin1Char('s') || c == QLatin1Char('z')
            || c == QLatin1Char('t') || c == QLatin1Char('c'))
            return false;
    return !format.contains(QLatin1String("ampm")) && !format.contains(QLatin1String("am/pm"));
}

int Field::displayWidth() const
{
    if (m_width > 0) return m_width;
    switch (m_type) {
    case FieldType::String: return m_size > 0 ? m_size : 20;
    case FieldType::DateTime: return 18;
    default: return 10;
    }
}

Qt::Alignment Field::alignment() const
{
    // The flag is needed because AlignLeft is also the member's initial value, so a chosen left
    // could not be told from no choice.
    if (m_alignSet) return m_align;
    return isNumeric() ? Qt::AlignRight : Qt::AlignLeft;
}

Field &Field::setLookup(Dataset *lookupDataset, const QString &lookupKeyFields,
                        const QString &lookupResultField, const QString &keyFields)
{
    // Only the pointer is kept, without ownership, so the lookup dataset has to live as long as
    // value() may be called. The field's kind is not changed here, and value() uses these settings
    // only for kind Lookup.
    m_lookupDs = lookupDataset;
    m_lookupKeys = lookupKeyFields;
    m_lookupResult = lookupResultField;
    m_keyFields = keyFields;
    return *this;
}

QVariant Field::value() const
{
    if (m_kind == FieldKind::Lookup) {
        if (!m_lookupDs || !m_lookupDs->isOpen()) return {};
        QVariantList keys;
        for (const QString &k : m_keyFields.split(';', Qt::SkipEmptyParts)) {
            // Key fields are read from the same active row and may be lookups themselves. One NULL
            // key makes the whole result NULL without a search.
            const QVariant v = m_ds->fieldByName(k.trimmed()).value();
            if (isNullValue(v)) return {};
            keys << v;
        }
        if (keys.isEmpty()) return {};
        return m_lookupDs->lookup(m_lookupKeys, keys, m_lookupResult);
    }
    return m_ds->activeValue(m_index);
}

bool Field::isNull() const { return isNullValue(value()); }

// Conversion comes first, so a text that cannot be parsed throws before the dataset is touched.
void Field::setValue(const QVariant &v) { m_ds->assign(*this, normalized(v)); }

QVariant Field::normalized(const QVariant &v) const
{
    if (isNullValue(v)) return {};
    switch (m_type) {
    case FieldType::String: {
        // A double goes through generalFloat(), whose 15 digits turn 0.30000000000000004 into
        // "0.3".
        QString s = v.typeId() == QMetaType::QString ? v.toString()
                  : v.typeId() == QMetaType::Double   ? FieldFormat::generalFloat(v.toDouble())
                                                       : v.toString();
        if (s.isEmpty()) return {};
        // The size counts bytes, and a kanji takes two in code page 932, so size 5 does not hold
        // three of them.
        if (m_size > 0 && cp932Length(s) > m_size) s = cp932Left(s, m_size);
        return s;
    }
    case FieldType::SmallInt:
    case FieldType::Integer: {
        if (v.typeId() == QMetaType::QString) {
            bool ok = false;
            const qint64 n = FieldFormat::parseInteger(v.toString(), &ok);
            if (!ok) throw DatasetError(QStringLiteral("'%1' は有効な整数値ではありません。").arg(v.toString()));
            return m_type == FieldType::SmallInt ? QVariant(int(n)) : QVariant(qlonglong(n));
        }
        if (v.typeId() == QMetaType::Double) {
            // Halves round away from zero, 2.5 to 3 and -2.5 to -3, while a text with a fraction
            // is refused above.
            const double d = std::round(v.toDouble());
            return m_type == FieldType::SmallInt ? QVariant(int(d)) : QVariant(qlonglong(d));
        }
        return m_type == FieldType::SmallInt ? QVariant(v.toInt()) : QVariant(v.toLongLong());
    }
    case FieldType::Float:
    case FieldType::Money: {
        double d;
        if (v.typeId() == QMetaType::QString) {
            bool ok = false;
            d = FieldFormat::parseFloat(v.toString(), &ok);
            if (!ok) throw DatasetError(QStringLiteral("'%1' は有効な浮動小数点数ではありません。").arg(v.toString()));
        } else if (v.metaType() == QMetaType::fromType<Money>()) {
            d = v.value<Money>().toDouble();
        } else {
            d = v.toDouble();
        }
        // The round trip through Money leaves the amount as that type represents it, although the
        // result is still a double.
        if (m_type == FieldType::Money) d = Money::fromDouble(d).toDouble();
        return d;
    }
    case FieldType::Date: {
        if (v.typeId() == QMetaType::QDate) return v;
        if (v.typeId() == QMetaType::QDateTime) return v.toDateTime().date();
        if (v.typeId() == QMetaType::QString) {
            const QDateTime dt = FieldFormat::parseDateTime(v.toString());
            if (!dt.isValid()) throw DatasetError(QStringLiteral("'%1' は正しい日付ではありません。").arg(v.toString()));
            return dt.date();
        }
        return v.toDate();
    }
    case FieldType::DateTime: {
        if (v.typeId() == QMetaType::QDateTime) return v;
        if (v.typeId() == QMetaType::QDate) return QDateTime(v.toDate(), QTime(0, 0));
        if (v.typeId() == QMetaType::QString) {
            const QDateTime dt = FieldFormat::parseDateTime(v.toString());
            if (!dt.isValid())
                throw DatasetError((takesDateOnly() ? QStringLiteral("'%1' は正しい日付ではありません。")
                                                    : QStringLiteral("'%1' は正しい日付と時刻ではありません。"))
                                       .arg(v.toString()));
            return dt;
        }
        return v.toDateTime();
    }
    }
    return v;
}

QString Field::asString() const
{
    const QVariant v = value();
    if (isNullValue(v)) return QString();
    switch (m_type) {
    case FieldType::Float:
    case FieldType::Money:
        return FieldFormat::generalFloat(v.toDouble());
    case FieldType::Date:
        return FieldFormat::formatDateTime(QStringLiteral("yyyy/mm/dd"), v.toDateTime().isValid() ? v.toDateTime() : QDateTime(v.toDate(), QTime(0, 0)));
    case FieldType::DateTime: {
        const QDateTime dt = v.typeId() == QMetaType::QDate ? QDateTime(v.toDate(), QTime(0, 0)) : v.toDateTime();
        // Midnight counts as no time given: 2024/03/05 00:00 gives "2024/03/05", 14:05 gives
        // "2024/03/05 14:05:00". FieldFormat::parseDateTime() can read both forms back.
        if (dt.time() == QTime(0, 0)) return FieldFormat::formatDateTime(QStringLiteral("yyyy/mm/dd"), dt);
        return FieldFormat::formatDateTime(QStringLiteral("yyyy/mm/dd h:nn:ss"), dt);
    }
    default:
        return v.toString();
    }
}

int Field::asInteger() const { return int(asLargeInt()); }

qint64 Field::asLargeInt() const
{
    const QVariant v = value();
    if (isNullValue(v)) return 0;
    // Rounds halves like normalized(). Below, a text that is no integer gives 0, as the parser's
    // result is used without its ok flag.
    if (v.typeId() == QMetaType::Double) return qint64(std::llround(v.toDouble()));
    if (v.typeId() == QMetaType::QString) return FieldFormat::parseInteger(v.toString(), nullptr);
    return v.toLongLong();
}

double Field::asFloat() const
{
    const QVariant v = value();
    if (isNullValue(v)) return 0.0;
    if (v.typeId() == QMetaType::QString) return FieldFormat::parseFloat(v.toString(), nullptr);
    return v.toDouble();
}

Money Field::asMoney() const { return Money::fromVariant(value()); }

QDate Field::asDate() const
{
    const QVariant v = value();
    if (isNullValue(v)) return {};
    if (v.typeId() == QMetaType::QDateTime) return v.toDateTime().date();
    if (v.typeId() == QMetaType::QString) return FieldFormat::parseDateTime(v.toString()).date();
    return v.toDate();
}

QDateTime Field::asDateTime() const
{
    const QVariant v = value();
    if (isNullValue(v)) return {};
    if (v.typeId() == QMetaType::QDate) return QDateTime(v.toDate(), QTime(0, 0));
    if (v.typeId() == QMetaType::QString) return FieldFormat::parseDateTime(v.toString());
    return v.toDateTime();
}

QString Field::formattedText(bool display) const
{
    const QVariant v = value();
    if (isNullValue(v)) return QString();
    switch (m_type) {
    case FieldType::SmallInt:
    case FieldType::Integer:
    case FieldType::Float:
    case FieldType::Money: {
        const QString fmt = (display || m_editFormat.isEmpty()) ? m_displayFormat : m_editFormat;
        if (fmt.isEmpty()) {
            if (m_type == FieldType::SmallInt || m_type == FieldType::Integer) return QString::number(asLargeInt());
            return FieldFormat::generalFloat(asFloat());
        }
        return FieldFormat::formatFloat(fmt, asFloat());
    }
    case FieldType::Date:
    case FieldType::DateTime:
        // Only display text uses a date format. Edit text takes the plain form of asString(),
        // which the parser accepts whatever the display format looks like.
        if (display && !m_displayFormat.isEmpty()) return FieldFormat::formatDateTime(m_displayFormat, asDateTime());
        return asString();
    case FieldType::String:
        return v.toString();
    }
    return v.toString();
}

QString Field::displayText() const
{
    // The hook takes a non-const Field, hence the cast. It may call formattedText() for the
    // default, but calling displayText() from it would recurse without end.
    if (onGetText) return onGetText(const_cast<Field &>(*this), true);
    return formattedText(true);
}

QString Field::editText() const
{
    if (onGetText) return onGetText(const_cast<Field &>(*this), false);
    return formattedText(false);
}

void Field::setText(const QString &text)
{
    // The hook replaces parsing altogether. To store a value it can call parseText() or
    // setValue(), but not setText(), which would lead back here.
    if (onSetText) {
        onSetText(*this, text);
        return;
    }
    parseText(text);
}

void Field::parseText(const QString &text)
{
    // Blank text must be caught here, since normalized() would throw for "" as a number or date. A
    // String field skips this, so spaces stay as text and only "" becomes NULL.
    if (m_type != FieldType::String && text.trimmed().isEmpty()) {
        clear();
        return;
    }
    setValue(text);   // normalized() parses by type
}
