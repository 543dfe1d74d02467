/*
 * Reduces seven facts about a control to one pattern of a fixed priority table and finds that
 * pattern's name. VCMatchState collects the facts from the interfaces the control offers and
 * passes them to VCMatchFacts, which scans the table from the top. The pattern it returns is the
 * key that VCStateName looks up again.
 */
#include "widgets/VCCFCStateObject.h"

#include "widgets/intfVCFaceController.h"
#include "widgets/intfVCUnknown.h"

const QList<TVCStateEntry> &VCStateTable()
{
    // focused, hot, pressed, modified, read-only, error, disabled
    static const QList<TVCStateEntry> table = {
        {{0, 0, 0, 0, 0, 0, 1}, QStringLiteral("Disabled")},
        {{0, 0, 0, 0, 0, 1, 2}, QStringLiteral("Error")},
        {{1, 0, 0, 0, 0, 2, 2}, QStringLiteral("Focused")},
        {{2, 0, 0, 0, 1, 2, 2}, QStringLiteral("ReadOnly")},
        {{2, 1, 0, 0, 2, 2, 2}, QStringLiteral("Hot")},
        {{2, 2, 1, 0, 2, 2, 2}, QStringLiteral("Pressed")},
        {{2, 2, 2, 1, 2, 2, 2}, QStringLiteral("Modified")},
        {{2, 2, 2, 2, 2, 2, 2}, QStringLiteral("Normal")},
    };
    return table;
}

TVCStatePattern VCMatchFacts(const std::array<bool, 7> &Facts)
{
    // A focused, read-only control fails the Disabled and Error rows, which need those facts true,
    // and stops at Focused, whose read-only byte is 0; the ReadOnly row is not reached.
    for (const TVCStateEntry &e : VCStateTable()) {
        bool accepts = true;
        for (int i = 0; i < 7 && accepts; ++i) {
            const quint8 code = Facts[i] ? 1 : 2;
            accepts = e.Pattern[i] == 0 || e.Pattern[i] == code;
        }
        if (accepts) return e.Pattern;
    }
    return VCStateTable().last().Pattern;   // not reached: every combination has an entry
}

TVCStatePattern VCMatchState(QObject *Control)
{
    std::array<bool, 7> f{};
    if (auto *fc = VCInterface<IVCFaceController>(Control)) {
        f[sfFocused] = fc->GetFocusedState();
        f[sfHot] = fc->GetMouseAboveState();
        // The interface reports enabled while the table asks for disabled, hence the inversion. A
        // control without the interface keeps the initial false and so does not count as disabled.
        f[sfDisabled] = !fc->GetEnabledState();
    }
    if (auto *p = VCInterface<IVCFaceControllerPressable>(Control)) f[sfPressed] = p->GetPressedState();
    if (auto *e = VCInterface<IVCFaceControllerEditable>(Control)) {
        f[sfModified] = e->GetModifiedState();
        f[sfReadOnly] = e->GetReadOnlyState();
        f[sfError] = e->GetErrorState();
    }
    return VCMatchFacts(f);
}

QString VCStateName(const TVCStatePattern &Pattern)
{
    for (const TVCStateEntry &e : VCStateTable())
        if (VCSamePattern(e.Pattern, Pattern)) return e.Name;
    return QString();
}

bool VCSamePattern(const TVCStatePattern &A, const TVCStatePattern &B)
{
    for (int i = 0; i < 7; ++i)
        if (A[i] != B[i]) return false;
    return true;
}
