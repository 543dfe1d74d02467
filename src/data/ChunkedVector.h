#pragma once
// A sequence kept in blocks of at most 64 KiB instead of one run of memory.
// A large result filled a row at a time never moves what it already holds:
// no copy of the whole at each growth, no old copy held beside the new one,
// no room left over beyond the last block, and the blocks are small enough
// to come from, and go back to, the ordinary heap. A small sequence grows
// its first block as a vector would, so it costs no more than one.
// Insertion and removal in the middle move the elements behind them.
#include <algorithm>
#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

template <class T>
class ChunkedVector {
    static constexpr size_t shiftFor(size_t bytes)
    {
        size_t s = 0;
        while ((size_t(2) << s) * bytes <= 65536) ++s;
        return s;
    }

public:
    static constexpr size_t kShift = shiftFor(sizeof(T));
    static constexpr size_t kBlock = size_t(1) << kShift;   // elements of a full block
    static constexpr size_t kMask = kBlock - 1;

    ChunkedVector() = default;
    ChunkedVector(ChunkedVector &&) noexcept = default;
    ChunkedVector &operator=(ChunkedVector &&) noexcept = default;
    ChunkedVector(const ChunkedVector &o) { *this = o; }
    ChunkedVector &operator=(const ChunkedVector &o)
    {
        if (this == &o) return *this;
        clear();
        for (size_t i = 0; i < o.size(); ++i) push_back(o[i]);
        return *this;
    }

    size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }
    T &operator[](size_t i) { return m_blocks[i >> kShift][i & kMask]; }
    const T &operator[](size_t i) const { return m_blocks[i >> kShift][i & kMask]; }
    T &back() { return (*this)[m_size - 1]; }

    void push_back(T v)
    {
        if (m_size == m_capacity) grow();
        (*this)[m_size++] = std::move(v);
    }
    template <class... A>
    T &emplace_back(A &&...a)
    {
        push_back(T(std::forward<A>(a)...));
        return back();
    }
    void pop_back() { (*this)[--m_size] = T(); }
    void insert(size_t at, T v)
    {
        push_back(T());
        for (size_t j = m_size - 1; j > at; --j) (*this)[j] = std::move((*this)[j - 1]);
        (*this)[at] = std::move(v);
    }
    void erase(size_t at)
    {
        for (size_t j = at; j + 1 < m_size; ++j) (*this)[j] = std::move((*this)[j + 1]);
        pop_back();
    }
    void assign(size_t n, const T &v)
    {
        clear();
        for (size_t i = 0; i < n; ++i) push_back(v);
    }
    void clear()
    {
        m_blocks.clear();
        m_size = m_capacity = 0;
    }
    void swap(ChunkedVector &o) noexcept
    {
        m_blocks.swap(o.m_blocks);
        std::swap(m_size, o.m_size);
        std::swap(m_capacity, o.m_capacity);
    }

    // Forward iteration, for range-for.
    template <class C, class R>
    struct Iter {
        C *c;
        size_t i;
        R &operator*() const { return (*c)[i]; }
        Iter &operator++()
        {
            ++i;
            return *this;
        }
        bool operator!=(const Iter &o) const { return i != o.i; }
    };
    Iter<ChunkedVector, T> begin() { return {this, 0}; }
    Iter<ChunkedVector, T> end() { return {this, m_size}; }
    Iter<const ChunkedVector, const T> begin() const { return {this, 0}; }
    Iter<const ChunkedVector, const T> end() const { return {this, m_size}; }

private:
    void grow()
    {
        if (m_capacity >= kBlock) {
            m_blocks.push_back(std::make_unique_for_overwrite<T[]>(kBlock));
            m_capacity += kBlock;
            return;
        }
        // The first block doubles until it is full size.
        const size_t cap = std::min(kBlock, std::max<size_t>(16, m_capacity * 2));
        auto block = std::make_unique_for_overwrite<T[]>(cap);
        for (size_t i = 0; i < m_size; ++i) block[i] = std::move(m_blocks[0][i]);
        if (m_blocks.empty()) m_blocks.push_back(std::move(block));
        else m_blocks[0] = std::move(block);
        m_capacity = cap;
    }

    std::vector<std::unique_ptr<T[]>> m_blocks;
    size_t m_size = 0;
    size_t m_capacity = 0;
};
