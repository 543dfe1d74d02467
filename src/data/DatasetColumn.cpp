#include "data/DatasetColumn.h"

#include <QDate>
#include <QDateTime>
#include <QTime>

namespace {
// A column of texts keeps one shared copy per distinct text until it holds
// more than this many distinct texts and they make up more than half its
// cells; then its texts go into one run of characters.
constexpr size_t kDictLimit = 4096;
constexpr int64_t kDayMs = 86400000;
} // namespace

int64_t DatasetColumn::wallMs(const QDateTime &dt)
{
    return dt.date().toJulianDay() * kDayMs + dt.time().msecsSinceStartOfDay();
}

QDateTime DatasetColumn::fromWallMs(int64_t ms)
{
    int64_t day = ms / kDayMs, rest = ms % kDayMs;
    if (rest < 0) {
        rest += kDayMs;
        --day;
    }
    return QDateTime(QDate::fromJulianDay(day), QTime::fromMSecsSinceStartOfDay(int(rest)));
}

DatasetColumn::Kind DatasetColumn::kindOf(const QVariant &v)
{
    switch (v.typeId()) {
    case QMetaType::QString: return Kind::Dict;
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Short: return Kind::Int;
    case QMetaType::Double: return Kind::Double;
    case QMetaType::QDate: return static_cast<const QDate *>(v.constData())->isValid() ? Kind::Date : Kind::Variant;
    case QMetaType::QDateTime: {
        const QDateTime &dt = *static_cast<const QDateTime *>(v.constData());
        return dt.isValid() && dt.timeSpec() == Qt::LocalTime ? Kind::DateTime : Kind::Variant;
    }
    default: return Kind::Variant;
    }
}

QVariant DatasetColumn::value(size_t i) const
{
    if (m_kind == Kind::Variant) return m_var[i];
    switch (m_null[i]) {
    case Untyped: return {};
    case Typed: return QVariant(QMetaType(m_type));
    default: break;
    }
    switch (m_kind) {
    case Kind::Dict: return QVariant(m_pool[m_codes[i]]);
    case Kind::Arena: return QVariant(textAt(i).toString());
    case Kind::Int:
        if (m_type == QMetaType::LongLong) return QVariant(qlonglong(m_i64[i]));
        if (m_type == QMetaType::Short) return QVariant::fromValue(short(m_i64[i]));
        return QVariant(int(m_i64[i]));
    case Kind::Double: return QVariant(m_f64[i]);
    case Kind::DateTime: return QVariant(fromWallMs(m_i64[i]));
    case Kind::Date: return QVariant(QDate::fromJulianDay(m_i64[i]));
    default: return {};
    }
}

QStringView DatasetColumn::textAt(size_t i) const
{
    if (m_kind == Kind::Dict) return QStringView(m_pool[m_codes[i]]);
    const Span s = m_spans[i];
    return QStringView(m_chars.data() + s.offset, qsizetype(s.length));
}

void DatasetColumn::append(const QVariant &v)
{
    m_null.push_back(Untyped);
    switch (m_kind) {
    case Kind::Nulls: break;
    case Kind::Dict: m_codes.push_back(0); break;
    case Kind::Arena: m_spans.push_back({}); break;
    case Kind::Int:
    case Kind::DateTime:
    case Kind::Date: m_i64.push_back(0); break;
    case Kind::Double: m_f64.push_back(0); break;
    case Kind::Variant: m_null.back() = NotNull; m_var.emplace_back(); break;
    }
    store(m_null.size() - 1, v);
}

void DatasetColumn::set(size_t i, const QVariant &v) { store(i, v); }

void DatasetColumn::insertNull(size_t i)
{
    const auto at = [i](auto &vec) { return vec.begin() + std::ptrdiff_t(i); };
    m_null.insert(at(m_null), m_kind == Kind::Variant ? NotNull : Untyped);
    switch (m_kind) {
    case Kind::Nulls: break;
    case Kind::Dict: m_codes.insert(at(m_codes), 0); break;
    case Kind::Arena: m_spans.insert(at(m_spans), Span{}); break;
    case Kind::Int:
    case Kind::DateTime:
    case Kind::Date: m_i64.insert(at(m_i64), 0); break;
    case Kind::Double: m_f64.insert(at(m_f64), 0.0); break;
    case Kind::Variant: m_var.insert(at(m_var), QVariant()); break;
    }
}

void DatasetColumn::erase(size_t i)
{
    const auto at = [i](auto &vec) { return vec.begin() + std::ptrdiff_t(i); };
    m_null.erase(at(m_null));
    switch (m_kind) {
    case Kind::Nulls: break;
    case Kind::Dict: m_codes.erase(at(m_codes)); break;
    case Kind::Arena: m_spans.erase(at(m_spans)); break;
    case Kind::Int:
    case Kind::DateTime:
    case Kind::Date: m_i64.erase(at(m_i64)); break;
    case Kind::Double: m_f64.erase(at(m_f64)); break;
    case Kind::Variant: m_var.erase(at(m_var)); break;
    }
}

void DatasetColumn::clear() { *this = DatasetColumn(); }

void DatasetColumn::reserve(size_t n) { m_null.reserve(n); }

void DatasetColumn::become(Kind k)
{
    const size_t n = size();
    m_kind = k;
    switch (k) {
    case Kind::Dict: m_codes.assign(n, 0); break;
    case Kind::Arena: m_spans.assign(n, Span{}); break;
    case Kind::Int:
    case Kind::DateTime:
    case Kind::Date: m_i64.assign(n, 0); break;
    case Kind::Double: m_f64.assign(n, 0.0); break;
    default: break;
    }
}

void DatasetColumn::toVariants()
{
    std::vector<QVariant> all;
    all.reserve(m_null.capacity());
    for (size_t i = 0; i < size(); ++i) all.push_back(value(i));
    const size_t n = size();
    *this = DatasetColumn();
    m_null.assign(n, NotNull);
    m_var = std::move(all);
    m_kind = Kind::Variant;
}

void DatasetColumn::toArena()
{
    std::vector<Span> spans(size());
    std::vector<uint32_t> codes;
    codes.swap(m_codes);
    std::vector<QString> pool;
    pool.swap(m_pool);
    m_index = QHash<QString, uint32_t>();
    m_last = UINT32_MAX;
    m_chars.clear();
    m_spans.swap(spans);
    m_kind = Kind::Arena;
    for (size_t i = 0; i < size(); ++i)
        if (m_null[i] == NotNull) putArena(i, QStringView(pool[codes[i]]));
}

uint32_t DatasetColumn::intern(const QString &s)
{
    if (m_last != UINT32_MAX && m_pool[m_last] == s) return m_last;
    const auto it = m_index.constFind(s);
    if (it != m_index.constEnd()) return m_last = *it;
    const uint32_t code = uint32_t(m_pool.size());
    m_pool.push_back(s);
    m_index.insert(s, code);
    return m_last = code;
}

void DatasetColumn::putArena(size_t i, QStringView s)
{
    m_spans[i] = Span{uint32_t(m_chars.size()), uint32_t(s.size())};
    m_chars.insert(m_chars.end(), s.utf16(), s.utf16() + s.size());
}

void DatasetColumn::store(size_t i, const QVariant &v)
{
    if (m_kind == Kind::Variant) {
        m_var[i] = v;
        return;
    }
    if (!v.isValid()) {
        m_null[i] = Untyped;
        return;
    }
    const int t = v.typeId();
    if (v.isNull()) {
        if (m_type == 0) m_type = t;
        if (t == m_type) {
            m_null[i] = Typed;
            return;
        }
        toVariants();
        m_var[i] = v;
        return;
    }
    const Kind k = kindOf(v);
    if (m_kind == Kind::Nulls) {
        if (k == Kind::Variant || (m_type != 0 && m_type != t)) {
            toVariants();
            m_var[i] = v;
            return;
        }
        m_type = t;
        become(k);
    } else if (t != m_type || (k != m_kind && !(m_kind == Kind::Arena && k == Kind::Dict))
               || (m_kind == Kind::Arena && m_chars.size() + size_t(static_cast<const QString *>(v.constData())->size()) > UINT32_MAX)) {
        toVariants();
        m_var[i] = v;
        return;
    }
    m_null[i] = NotNull;
    switch (m_kind) {
    case Kind::Dict:
        m_codes[i] = intern(*static_cast<const QString *>(v.constData()));
        if (m_pool.size() > kDictLimit && m_pool.size() * 2 > size()) toArena();
        break;
    case Kind::Arena: putArena(i, QStringView(*static_cast<const QString *>(v.constData()))); break;
    case Kind::Int: m_i64[i] = v.toLongLong(); break;
    case Kind::Double: m_f64[i] = *static_cast<const double *>(v.constData()); break;
    case Kind::DateTime: m_i64[i] = wallMs(*static_cast<const QDateTime *>(v.constData())); break;
    case Kind::Date: m_i64[i] = static_cast<const QDate *>(v.constData())->toJulianDay(); break;
    default: break;
    }
}
