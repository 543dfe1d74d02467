#pragma once
// The cells of one stored field of a Dataset, in storage order, kept by
// type rather than as a variant per cell:
// - texts that repeat (keys of masters, weekdays) as indexes into one shared
//   copy of each distinct text; a column whose texts turn out not to repeat
//   (record identifiers, remarks) moves them into runs of characters;
// - whole numbers and dates (day numbers) as 32-bit numbers where their type
//   keeps them within 32 bits, else (64-bit numbers, wall-clock moments) as
//   64-bit ones, doubles as doubles;
// - anything else as QVariants;
// each in blocks rather than one run of memory (see ChunkedVector). The
// codes of a shared text take one byte while there are at most 256 distinct
// texts, two up to 65,536, else four; whether a cell is NULL takes a byte
// of its own only once a column holds both NULL and other cells.
// A column takes its kind from the first value it is given and falls back to
// QVariants the first time a value of another type arrives, so every cell
// gives back exactly the value, and the type, it was given (a NULL as it
// came: untyped, or typed as the driver sends it).
#include "data/ChunkedVector.h"

#include <QHash>
#include <QString>
#include <QStringView>
#include <QVariant>
#include <climits>
#include <cstdint>
#include <memory>
#include <vector>

class DatasetColumn {
public:
    enum class Kind : uint8_t { Nulls, Dict, Arena, Int, Double, DateTime, Date, Variant };

    Kind kind() const { return m_kind; }
    size_t size() const { return m_size; }
    bool isNull(size_t i) const { return m_kind == Kind::Variant ? isNullVariant(m_var[i]) : mark(i) != NotNull; }
    QVariant value(size_t i) const;

    void append(const QVariant &v);
    void set(size_t i, const QVariant &v);
    void insertNull(size_t i);   // a new untyped NULL cell at i
    void erase(size_t i);
    void clear();
    void reserve(size_t n);

    // Typed reads for sorting, sums and searching (only for the matching
    // kind, on cells that are not NULL).
    QStringView textAt(size_t i) const;   // Dict and Arena
    uint32_t codeAt(size_t i) const   // Dict
    {
        return m_codeBytes == 1 ? m_codes8[i] : m_codeBytes == 2 ? uint32_t(m_codes16[i]) : m_codes32[i];
    }
    const std::vector<QString> &dictionary() const { return m_pool; }   // Dict
    int64_t intAt(size_t i) const { return m_narrow ? int64_t(m_i32[i]) : m_i64[i]; }   // Int; Date: day number; DateTime: wall-clock ms
    double doubleAt(size_t i) const { return m_f64[i]; }   // Double

    // A wall-clock moment (date and local time, no zone) as one number of
    // milliseconds from the start of the day number 0, and back.
    static int64_t wallMs(const QDateTime &dt);
    static QDateTime fromWallMs(int64_t ms);

private:
    enum NullMark : uint8_t { NotNull = 0, Untyped = 1, Typed = 2 };
    struct Span {
        uint32_t offset = 0;   // block << kArenaShift | position in it
        uint32_t length = 0;
    };
    // The characters of an Arena column, in blocks that a text never
    // crosses; a text longer than a block gets a block of its own.
    static constexpr int kArenaShift = 15;
    static constexpr size_t kArenaBlock = size_t(1) << kArenaShift;
    struct ArenaBlock {
        std::unique_ptr<char16_t[]> chars;
        size_t used = 0, capacity = 0;
    };
    static bool isNullVariant(const QVariant &v) { return !v.isValid() || v.isNull(); }
    static Kind kindOf(const QVariant &v);
    // The NullMark of each cell: m_fill for all while m_marks is empty.
    uint8_t mark(size_t i) const { return m_marks.empty() ? m_fill : m_marks[i]; }
    void pushMark(uint8_t m);
    void setMark(size_t i, uint8_t m);
    void insertMark(size_t i, uint8_t m);
    void allMarks(size_t n, uint8_t m);
    // Dict codes in the width their count needs.
    void pushCode(uint32_t code);
    void setCode(size_t i, uint32_t code);
    void insertCode(size_t i, uint32_t code);
    void eraseCode(size_t i);
    void widenCodes(uint32_t code);
    // Int, Date and DateTime cells; false where a value does not fit the
    // column's width (the column then keeps variants).
    bool narrowKind() const;
    bool fits(int64_t v) const { return !m_narrow || (v >= INT32_MIN && v <= INT32_MAX); }
    void pushNumber(int64_t v);
    void setNumber(size_t i, int64_t v);
    void store(size_t i, const QVariant &v);
    void become(Kind k);
    void toVariants();
    void toArena();
    uint32_t intern(const QString &s);
    bool putArena(size_t i, QStringView s);   // false: no more room

    Kind m_kind = Kind::Nulls;
    int m_type = 0;   // metatype id of the values (and of typed NULLs)
    size_t m_size = 0;
    uint8_t m_fill = NotNull;
    ChunkedVector<uint8_t> m_marks;   // NullMark per cell, once they differ (unused for Variant)
    // Dict
    uint8_t m_codeBytes = 1;
    ChunkedVector<uint8_t> m_codes8;
    ChunkedVector<uint16_t> m_codes16;
    ChunkedVector<uint32_t> m_codes32;
    std::vector<QString> m_pool;
    QHash<QString, uint32_t> m_index;
    uint32_t m_last = UINT32_MAX;
    // Arena
    ChunkedVector<Span> m_spans;
    std::vector<ArenaBlock> m_arena;
    // Int, Date, DateTime (32 bits where m_narrow) / Double / Variant
    bool m_narrow = false;
    ChunkedVector<int32_t> m_i32;
    ChunkedVector<int64_t> m_i64;
    ChunkedVector<double> m_f64;
    ChunkedVector<QVariant> m_var;
};
