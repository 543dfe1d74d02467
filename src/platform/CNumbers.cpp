/*
 * Gives the thread a copy of its locale with "C" numbers, then restores the former one and frees
 * the copy; if copying fails, nothing changes.
 */
#include "platform/CNumbers.h"

CNumbersScope::CNumbersScope()
{
    // The thread's other categories stay as they are.
    const locale_t base = duplocale(uselocale(locale_t(nullptr)));
    if (base == locale_t(nullptr)) return;
    m_numbers = newlocale(LC_NUMERIC_MASK, "C", base);
    if (m_numbers == locale_t(nullptr)) {
        freelocale(base);
        return;
    }
    m_before = uselocale(m_numbers);
}

CNumbersScope::~CNumbersScope()
{
    if (m_numbers == locale_t(nullptr)) return;
    uselocale(m_before);
    freelocale(m_numbers);
}
