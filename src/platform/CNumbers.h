#pragma once
// Numbers the C way ("1.5") for the C library's printf and strtod on this
// thread, whatever LC_NUMERIC the process runs with: a library that writes a
// file's numbers through printf writes them inside such a scope. The
// thread's locale is the one it had before once the scope ends.
#include <locale.h>

class CNumbersScope {
public:
    CNumbersScope();
    ~CNumbersScope();
    CNumbersScope(const CNumbersScope &) = delete;
    CNumbersScope &operator=(const CNumbersScope &) = delete;

private:
    locale_t m_numbers = locale_t(nullptr);
    locale_t m_before = locale_t(nullptr);
};
