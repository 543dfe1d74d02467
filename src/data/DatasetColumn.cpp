#include "data/DatasetColumn.h"

#include <QDate>
#include <QDateTime>
#include <QTime>
#include <algorithm>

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
    if (s.length == 0) return QStringView(u"", 0);
    return QStringView(m_arena[s.offset >> kArenaShift].chars.get() + (s.offset & (kArenaBlock - 1)), qsizetype(s.length));
}

void DatasetColumn::append(const QVariant &v)
{
    // Most cells of a fetched column are values of its own type.
    if (v.typeId() == m_type && !v.isNull()) {
        const void *d = v.constData();
        switch (m_kind) {
        case Kind::Dict: {
            const uint32_t code = intern(*static_cast<const QString *>(d));
            m_null.push_back(NotNull);
            m_codes.push_back(code);
            if (m_pool.size() > kDictLimit && m_pool.size() * 2 > size()) toArena();
            return;
        }
        case Kind::Arena:
            m_null.push_back(NotNull);
            m_spans.push_back({});
            if (!putArena(size() - 1, QStringView(*static_cast<const QString *>(d)))) {
                m_null.back() = Untyped;
                toVariants();
                m_var.back() = v;
            }
            return;
        case Kind::Int:
            m_null.push_back(NotNull);
            m_i64.push_back(v.toLongLong());
            return;
        case Kind::Double:
            m_null.push_back(NotNull);
            m_f64.push_back(*static_cast<const double *>(d));
            return;
        case Kind::DateTime: {
            const QDateTime &dt = *static_cast<const QDateTime *>(d);
            if (!dt.isValid() || dt.timeSpec() != Qt::LocalTime) break;
            m_null.push_back(NotNull);
            m_i64.push_back(wallMs(dt));
            return;
        }
        case Kind::Date: {
            const QDate &day = *static_cast<const QDate *>(d);
            if (!day.isValid()) break;
            m_null.push_back(NotNull);
            m_i64.push_back(day.toJulianDay());
            return;
        }
        default: break;
        }
    }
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
    m_null.insert(i, m_kind == Kind::Variant ? NotNull : Untyped);
    switch (m_kind) {
    case Kind::Nulls: break;
    case Kind::Dict: m_codes.insert(i, 0); break;
    case Kind::Arena: m_spans.insert(i, Span{}); break;
    case Kind::Int:
    case Kind::DateTime:
    case Kind::Date: m_i64.insert(i, 0); break;
    case Kind::Double: m_f64.insert(i, 0.0); break;
    case Kind::Variant: m_var.insert(i, QVariant()); break;
    }
}

void DatasetColumn::erase(size_t i)
{
    m_null.erase(i);
    switch (m_kind) {
    case Kind::Nulls: break;
    case Kind::Dict: m_codes.erase(i); break;
    case Kind::Arena: m_spans.erase(i); break;
    case Kind::Int:
    case Kind::DateTime:
    case Kind::Date: m_i64.erase(i); break;
    case Kind::Double: m_f64.erase(i); break;
    case Kind::Variant: m_var.erase(i); break;
    }
}

void DatasetColumn::clear() { *this = DatasetColumn(); }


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
    ChunkedVector<QVariant> all;
    for (size_t i = 0; i < size(); ++i) all.push_back(value(i));
    const size_t n = size();
    *this = DatasetColumn();
    m_null.assign(n, NotNull);
    m_var = std::move(all);
    m_kind = Kind::Variant;
}

void DatasetColumn::toArena()
{
    ChunkedVector<uint32_t> codes;
    codes.swap(m_codes);
    std::vector<QString> pool;
    pool.swap(m_pool);
    m_index = QHash<QString, uint32_t>();
    m_last = UINT32_MAX;
    m_arena.clear();
    m_spans.assign(size(), Span{});
    m_kind = Kind::Arena;
    for (size_t i = 0; i < size(); ++i)
        if (m_null[i] == NotNull) (void)putArena(i, QStringView(pool[codes[i]]));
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

bool DatasetColumn::putArena(size_t i, QStringView s)
{
    const size_t length = size_t(s.size());
    if (length == 0) {
        m_spans[i] = Span{};
        return true;
    }
    if (length > UINT32_MAX) return false;
    ArenaBlock *last = m_arena.empty() ? nullptr : &m_arena.back();
    if (!last || last->used + length > last->capacity) {
        if (last && m_arena.size() == 1 && last->capacity < kArenaBlock && last->used + length <= kArenaBlock) {
            // The first block doubles until it is full size.
            const size_t cap = std::min(kArenaBlock, std::max(last->used + length, last->capacity * 2));
            auto chars = std::make_unique_for_overwrite<char16_t[]>(cap);
            std::copy(last->chars.get(), last->chars.get() + last->used, chars.get());
            last->chars = std::move(chars);
            last->capacity = cap;
        } else {
            if (m_arena.size() >= (size_t(1) << (32 - kArenaShift))) return false;
            const size_t cap = m_arena.empty() && length < kArenaBlock ? std::max<size_t>(length, 256)
                                                                       : std::max(length, kArenaBlock);
            m_arena.push_back(ArenaBlock{std::make_unique_for_overwrite<char16_t[]>(cap), 0, cap});
            last = &m_arena.back();
        }
    }
    m_spans[i] = Span{uint32_t(((m_arena.size() - 1) << kArenaShift) | last->used), uint32_t(length)};
    std::copy(s.utf16(), s.utf16() + length, last->chars.get() + last->used);
    last->used += length;
    return true;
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
    } else if (t != m_type || (k != m_kind && !(m_kind == Kind::Arena && k == Kind::Dict))) {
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
    case Kind::Arena:
        if (!putArena(i, QStringView(*static_cast<const QString *>(v.constData())))) {
            m_null[i] = Untyped;
            toVariants();
            m_var[i] = v;
            return;
        }
        break;
    case Kind::Int: m_i64[i] = v.toLongLong(); break;
    case Kind::Double: m_f64[i] = *static_cast<const double *>(v.constData()); break;
    case Kind::DateTime: m_i64[i] = wallMs(*static_cast<const QDateTime *>(v.constData())); break;
    case Kind::Date: m_i64[i] = static_cast<const QDate *>(v.constData())->toJulianDay(); break;
    default: break;
    }
}
