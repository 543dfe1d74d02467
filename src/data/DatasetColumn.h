#pragma once
// The cells of one stored field of a Dataset, in storage order, kept by
// type rather than as a variant per cell:
// - texts that repeat (keys of masters, weekdays) as indexes into one shared
//   copy of each distinct text; a column whose texts turn out not to repeat
//   (record identifiers, remarks) moves them into runs of characters;
// - whole numbers, doubles, dates (day numbers) and wall-clock moments as
//   64-bit numbers;
// - anything else as QVariants;
// each in blocks rather than one run of memory (see ChunkedVector).
// A column takes its kind from the first value it is given and falls back to
// QVariants the first time a value of another type arrives, so every cell
// gives back exactly the value, and the type, it was given (a NULL as it
// came: untyped, or typed as the driver sends it).
#include "data/ChunkedVector.h"

#include <QHash>
#include <QString>
#include <QStringView>
#include <QVariant>
#include <cstdint>
#include <memory>
#include <vector>

class DatasetColumn {
public:
    enum class Kind : uint8_t { Nulls, Dict, Arena, Int, Double, DateTime, Date, Variant };

    Kind kind() const { return m_kind; }
    size_t size() const { return m_null.size(); }
    bool isNull(size_t i) const { return m_kind == Kind::Variant ? isNullVariant(m_var[i]) : m_null[i] != 0; }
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
    uint32_t codeAt(size_t i) const { return m_codes[i]; }   // Dict
    const std::vector<QString> &dictionary() const { return m_pool; }   // Dict
    int64_t intAt(size_t i) const { return m_i64[i]; }   // Int; Date: day number; DateTime: wall-clock ms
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
    void store(size_t i, const QVariant &v);
    void become(Kind k);
    void toVariants();
    void toArena();
    uint32_t intern(const QString &s);
    bool putArena(size_t i, QStringView s);   // false: no more room

    Kind m_kind = Kind::Nulls;
    int m_type = 0;   // metatype id of the values (and of typed NULLs)
    ChunkedVector<uint8_t> m_null;   // NullMark per cell (unused for Variant)
    // Dict
    ChunkedVector<uint32_t> m_codes;
    std::vector<QString> m_pool;
    QHash<QString, uint32_t> m_index;
    uint32_t m_last = UINT32_MAX;
    // Arena
    ChunkedVector<Span> m_spans;
    std::vector<ArenaBlock> m_arena;
    // Int, Date, DateTime / Double / Variant
    ChunkedVector<int64_t> m_i64;
    ChunkedVector<double> m_f64;
    ChunkedVector<QVariant> m_var;
};
