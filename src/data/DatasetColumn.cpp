/*
 * Keeps a column's cells in arrays that run in parallel: a mark per cell saying whether it is
 * NULL, and a value array chosen by the column's kind. append() writes a value of the column's own
 * type directly; other input gets a placeholder cell that store(), also used by set(), then fills.
 * store() settles the kind on the first value that is not NULL and turns the column into variants
 * when a value cannot be kept exactly. Texts start in the dictionary and may move once into the
 * arena. Marks and values must grow and shrink together, since size() counts cells, not array
 * entries.
 */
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
    // Division truncates towards zero, so moments before day 0 need correcting: -1 gives day 0 and
    // rest -1, which becomes day -1 and 86399999, the last millisecond of the day before.
    if (rest < 0) {
        rest += kDayMs;
        --day;
    }
    // This constructor makes a local time, which is why kindOf() lets only local times into a
    // DateTime column.
    return QDateTime(QDate::fromJulianDay(day), QTime::fromMSecsSinceStartOfDay(int(rest)));
}

// Expects a value that is not NULL. Texts give Dict even for a column already in the arena;
// store() allows for that.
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
        // A moment in UTC or another zone stays a variant, because wallMs() would lose its zone.
        return dt.isValid() && dt.timeSpec() == Qt::LocalTime ? Kind::DateTime : Kind::Variant;
    }
    default: return Kind::Variant;
    }
}

QVariant DatasetColumn::value(size_t i) const
{
    if (m_kind == Kind::Variant) return m_var[i];
    switch (mark(i)) {
    case Untyped: return {};
    // The mark holds no type of its own, so a typed NULL is rebuilt from m_type; hence typed NULLs
    // of two types cannot share a typed column.
    case Typed: return QVariant(QMetaType(m_type));
    default: break;
    }
    switch (m_kind) {
    case Kind::Dict: return QVariant(m_pool[codeAt(i)]);
    case Kind::Arena: return QVariant(textAt(i).toString());
    case Kind::Int:
        // The stored number does not tell its original width; m_type decides which integer type
        // the caller gets back.
        if (m_type == QMetaType::LongLong) return QVariant(qlonglong(intAt(i)));
        if (m_type == QMetaType::Short) return QVariant::fromValue(short(intAt(i)));
        return QVariant(int(intAt(i)));
    case Kind::Double: return QVariant(m_f64[i]);
    case Kind::DateTime: return QVariant(fromWallMs(intAt(i)));
    case Kind::Date: return QVariant(QDate::fromJulianDay(intAt(i)));
    default: return {};
    }
}

QStringView DatasetColumn::textAt(size_t i) const
{
    if (m_kind == Kind::Dict) return QStringView(m_pool[codeAt(i)]);
    const Span s = m_spans[i];
    // An empty text has no characters in any block, and there may be no block at all. The literal
    // gives a view that is empty but not null.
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
            pushMark(NotNull);
            pushCode(code);
            // Checked once the cell is complete, because toArena() reads the code of each cell.
            // With 4097 distinct texts, 8194 cells stay in the dictionary but 8193 move.
            if (m_pool.size() > kDictLimit && m_pool.size() * 2 > size()) toArena();
            return;
        }
        case Kind::Arena:
            pushMark(NotNull);
            m_spans.push_back({});
            // putArena() writes the span of an existing cell, so an empty one is pushed first. If
            // there is no room, the cell passes through the conversion as NULL and then receives v
            // as a variant.
            if (!putArena(size() - 1, QStringView(*static_cast<const QString *>(d)))) {
                setMark(size() - 1, Untyped);
                toVariants();
                m_var.back() = v;
            }
            return;
        case Kind::Int:
            pushMark(NotNull);
            pushNumber(v.toLongLong());
            return;
        case Kind::Double:
            pushMark(NotNull);
            m_f64.push_back(*static_cast<const double *>(d));
            return;
        case Kind::DateTime: {
            const QDateTime &dt = *static_cast<const QDateTime *>(d);
            // Leaving before anything is pushed matters: the code below adds the cell itself, and
            // a mark pushed here would count it twice.
            if (!dt.isValid() || dt.timeSpec() != Qt::LocalTime) break;
            pushMark(NotNull);
            pushNumber(wallMs(dt));
            return;
        }
        case Kind::Date: {
            const QDate &day = *static_cast<const QDate *>(d);
            if (!day.isValid() || !fits(day.toJulianDay())) break;
            pushMark(NotNull);
            pushNumber(day.toJulianDay());
            return;
        }
        // Reached when only typed NULLs have set m_type so far: the type matches, but store()
        // still has to choose the kind.
        default: break;
        }
    }
    if (m_kind == Kind::Variant) {
        ++m_size;
        m_var.emplace_back();
    } else {
        // The placeholder is marked NULL so that its zero or empty value is not read, even if
        // store() converts the column before v is written.
        pushMark(Untyped);
        switch (m_kind) {
        case Kind::Nulls: break;
        case Kind::Dict: pushCode(0); break;
        case Kind::Arena: m_spans.push_back({}); break;
        case Kind::Int:
        case Kind::DateTime:
        case Kind::Date: pushNumber(0); break;
        case Kind::Double: m_f64.push_back(0); break;
        case Kind::Variant: break;
        }
    }
    store(size() - 1, v);
}

void DatasetColumn::set(size_t i, const QVariant &v) { store(i, v); }

void DatasetColumn::insertNull(size_t i)
{
    if (m_kind == Kind::Variant) {
        ++m_size;
        m_var.insert(i, QVariant());
        return;
    }
    insertMark(i, Untyped);
    switch (m_kind) {
    case Kind::Nulls: break;
    case Kind::Dict: insertCode(i, 0); break;
    case Kind::Arena: m_spans.insert(i, Span{}); break;
    case Kind::Int:
    case Kind::DateTime:
    case Kind::Date:
        if (m_narrow) m_i32.insert(i, 0);
        else m_i64.insert(i, 0);
        break;
    case Kind::Double: m_f64.insert(i, 0.0); break;
    case Kind::Variant: break;
    }
}

// Only the cell goes. Its dictionary text or arena characters stay, and the column keeps its kind
// and type even when it becomes empty.
void DatasetColumn::erase(size_t i)
{
    if (!m_marks.empty()) m_marks.erase(i);
    --m_size;
    if (m_size == 0 && m_marks.empty() && m_kind == Kind::Nulls) m_fill = NotNull;
    switch (m_kind) {
    case Kind::Nulls: break;
    case Kind::Dict: eraseCode(i); break;
    case Kind::Arena: m_spans.erase(i); break;
    case Kind::Int:
    case Kind::DateTime:
    case Kind::Date:
        if (m_narrow) m_i32.erase(i);
        else m_i64.erase(i);
        break;
    case Kind::Double: m_f64.erase(i); break;
    case Kind::Variant: m_var.erase(i); break;
    }
}

// ---- marks, codes and numbers in their widths ------------------------------------------------

void DatasetColumn::pushMark(uint8_t m) { insertMark(m_size, m); }

void DatasetColumn::setMark(size_t i, uint8_t m)
{
    if (m_marks.empty()) {
        if (m == m_fill) return;
        // With a single cell the common mark can simply change; no array is needed.
        if (m_size == 1) {
            m_fill = m;
            return;
        }
        m_marks.assign(m_size, m_fill);
    }
    m_marks[i] = m;
}

// Also serves appending, with i equal to m_size. While the marks agree only the count grows.
// Inserting Untyped at 1 into three NotNull cells first writes out 0, 0, 0 and then makes it 0, 1,
// 0, 0.
void DatasetColumn::insertMark(size_t i, uint8_t m)
{
    if (m_marks.empty()) {
        // An empty column takes its common mark from its first cell, whatever the mark was before.
        if (m_size == 0) m_fill = m;
        if (m == m_fill) {
            ++m_size;
            return;
        }
        m_marks.assign(m_size, m_fill);
    }
    if (i == m_marks.size())
        m_marks.push_back(m);
    else
        m_marks.insert(i, m);
    ++m_size;
}

void DatasetColumn::allMarks(size_t n, uint8_t m)
{
    m_marks.clear();
    m_fill = m;
    m_size = n;
}

void DatasetColumn::widenCodes(uint32_t code)
{
    // Code 255 still fits one byte and 256 needs two. Widths only grow here; a smaller code leaves
    // the wider array in use.
    const uint8_t bytes = code <= UINT8_MAX ? 1 : code <= UINT16_MAX ? 2 : 4;
    if (bytes <= m_codeBytes) return;
    const size_t n = m_codeBytes == 1 ? m_codes8.size() : m_codeBytes == 2 ? m_codes16.size() : m_codes32.size();
    if (bytes == 2) {
        for (size_t i = 0; i < n; ++i) m_codes16.push_back(m_codes8[i]);
    } else {
        // codeAt() picks the array by m_codeBytes, so that field must keep the old width until the
        // copying is done. This also covers a jump from one byte straight to four.
        for (size_t i = 0; i < n; ++i) m_codes32.push_back(codeAt(i));
        m_codes16.clear();
    }
    m_codes8.clear();
    m_codeBytes = bytes;
}

void DatasetColumn::pushCode(uint32_t code)
{
    widenCodes(code);
    if (m_codeBytes == 1) m_codes8.push_back(uint8_t(code));
    else if (m_codeBytes == 2) m_codes16.push_back(uint16_t(code));
    else m_codes32.push_back(code);
}

void DatasetColumn::setCode(size_t i, uint32_t code)
{
    widenCodes(code);
    if (m_codeBytes == 1) m_codes8[i] = uint8_t(code);
    else if (m_codeBytes == 2) m_codes16[i] = uint16_t(code);
    else m_codes32[i] = code;
}

void DatasetColumn::insertCode(size_t i, uint32_t code)
{
    widenCodes(code);
    if (m_codeBytes == 1) m_codes8.insert(i, uint8_t(code));
    else if (m_codeBytes == 2) m_codes16.insert(i, uint16_t(code));
    else m_codes32.insert(i, code);
}

void DatasetColumn::eraseCode(size_t i)
{
    if (m_codeBytes == 1) m_codes8.erase(i);
    else if (m_codeBytes == 2) m_codes16.erase(i);
    else m_codes32.erase(i);
}

bool DatasetColumn::narrowKind() const
{
    // Whole numbers of a type of 32 bits or less, and day numbers (within
    // about five million years of now).
    return (m_kind == Kind::Int && m_type != QMetaType::LongLong) || m_kind == Kind::Date;
}

void DatasetColumn::pushNumber(int64_t v)
{
    if (m_narrow) m_i32.push_back(int32_t(v));
    else m_i64.push_back(v);
}

void DatasetColumn::setNumber(size_t i, int64_t v)
{
    if (m_narrow) m_i32[i] = int32_t(v);
    else m_i64[i] = v;
}

void DatasetColumn::clear() { *this = DatasetColumn(); }


// Called on a column of NULLs only, so the existing cells get filler values that their marks hide.
// m_type must already be set, as narrowKind() reads it.
void DatasetColumn::become(Kind k)
{
    const size_t n = size();
    m_kind = k;
    m_narrow = narrowKind();
    switch (k) {
    case Kind::Dict:
        for (size_t i = 0; i < n; ++i) m_codes8.push_back(0);
        break;
    case Kind::Arena: m_spans.assign(n, Span{}); break;
    case Kind::Int:
    case Kind::DateTime:
    case Kind::Date:
        if (m_narrow) m_i32.assign(n, 0);
        else m_i64.assign(n, 0);
        break;
    case Kind::Double: m_f64.assign(n, 0.0); break;
    default: break;
    }
}

void DatasetColumn::toVariants()
{
    ChunkedVector<QVariant> all;
    // The values are read out before the reset below, which wipes the arrays, marks and size that
    // value() and size() depend on.
    for (size_t i = 0; i < size(); ++i) all.push_back(value(i));
    const size_t n = size();
    *this = DatasetColumn();
    // Restores the cell count. The marks no longer matter, since isNull() asks the variants
    // themselves.
    allMarks(n, NotNull);
    m_var = std::move(all);
    m_kind = Kind::Variant;
}

void DatasetColumn::toArena()
{
    std::vector<uint32_t> codes(size());
    // Codes are copied out at full width before their arrays are cleared. NULL cells get 0, which
    // is not looked up later.
    for (size_t i = 0; i < size(); ++i) codes[i] = isNull(i) ? 0 : codeAt(i);
    m_codes8.clear();
    m_codes16.clear();
    m_codes32.clear();
    m_codeBytes = 1;
    std::vector<QString> pool;
    // The local pool keeps the texts alive until they are copied, and releases them on return.
    pool.swap(m_pool);
    m_index = QHash<QString, uint32_t>();
    // Forgets the last interned text, whose code pointed into the pool just emptied.
    m_last = UINT32_MAX;
    m_arena.clear();
    m_spans.assign(size(), Span{});
    m_kind = Kind::Arena;
    for (size_t i = 0; i < size(); ++i)
        if (mark(i) == NotNull) (void)putArena(i, QStringView(pool[codes[i]]));
}

// A code is the text's position in m_pool. Entries are not removed when cells change, so texts no
// longer in use still count towards the dictionary limit.
uint32_t DatasetColumn::intern(const QString &s)
{
    // Runs of equal texts skip the hash lookup.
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
            // The characters move, so views from textAt() into this block become invalid. Spans
            // hold positions, not pointers, and stay good.
            last->chars = std::move(chars);
            last->capacity = cap;
        } else {
            // The block number has the upper 17 bits of an offset, which allows 131072 blocks.
            if (m_arena.size() >= (size_t(1) << (32 - kArenaShift))) return false;
            const size_t cap = m_arena.empty() && length < kArenaBlock ? std::max<size_t>(length, 256)
                                                                       : std::max(length, kArenaBlock);
            m_arena.push_back(ArenaBlock{std::make_unique_for_overwrite<char16_t[]>(cap), 0, cap});
            last = &m_arena.back();
        }
    }
    // Position 5 in block 2 gives 65536 | 5 = 65541, which textAt() takes apart again. A text
    // longer than a block fills its own block exactly, so no text starts at 32768 or beyond and
    // the position cannot spill into the block number.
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
        setMark(i, Untyped);
        return;
    }
    const int t = v.typeId();
    if (v.isNull()) {
        // A typed NULL fixes the type while the kind stays Nulls. After a NULL of type int, the
        // value 7 makes an Int column, but a text makes variants.
        if (m_type == 0) m_type = t;
        if (t == m_type) {
            setMark(i, Typed);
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
        // The type comes first because become() chooses between 32 and 64 bits by it.
        m_type = t;
        become(k);
    } else if (t != m_type || (k != m_kind && !(m_kind == Kind::Arena && k == Kind::Dict))) {
        toVariants();
        m_var[i] = v;
        return;
    }
    // Tested before the mark and number are touched, so the conversion still reads the cell's old
    // state. Only dates need it: the other narrow kinds hold types of at most 32 bits.
    if (m_kind == Kind::Date && !fits(static_cast<const QDate *>(v.constData())->toJulianDay())) {
        toVariants();
        m_var[i] = v;
        return;
    }
    setMark(i, NotNull);
    switch (m_kind) {
    case Kind::Dict:
        setCode(i, intern(*static_cast<const QString *>(v.constData())));
        if (m_pool.size() > kDictLimit && m_pool.size() * 2 > size()) toArena();
        break;
    case Kind::Arena:
        if (!putArena(i, QStringView(*static_cast<const QString *>(v.constData())))) {
            // Marked NULL so that the conversion does not copy out the text about to be replaced.
            setMark(i, Untyped);
            toVariants();
            m_var[i] = v;
            return;
        }
        break;
    case Kind::Int: setNumber(i, v.toLongLong()); break;
    case Kind::Double: m_f64[i] = *static_cast<const double *>(v.constData()); break;
    case Kind::DateTime: setNumber(i, wallMs(*static_cast<const QDateTime *>(v.constData()))); break;
    case Kind::Date: setNumber(i, static_cast<const QDate *>(v.constData())->toJulianDay()); break;
    default: break;
    }
}
