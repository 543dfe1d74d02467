#pragma once
// The control-state table: seven yes-or-no facts about a control (focused,
// mouse over, pressed, modified, read-only, error, disabled) name one of
// eight states. A pattern byte is 0 (any value), 1 (the fact must be true)
// or 2 (it must be false). The first entry that accepts a control's facts
// is its state, so the table's order is a priority.
#include <QList>
#include <QString>
#include <array>

class QObject;

using TVCStatePattern = std::array<quint8, 7>;

enum TVCStateFact { sfFocused, sfHot, sfPressed, sfModified, sfReadOnly, sfError, sfDisabled };

struct TVCStateEntry {
    TVCStatePattern Pattern;
    QString Name;
};

// The table, filled when first used and never changed afterwards:
// "Disabled", "Error", "Focused", "ReadOnly", "Hot", "Pressed", "Modified",
// "Normal".
const QList<TVCStateEntry> &VCStateTable();

// The pattern of the first table entry that accepts the facts.
TVCStatePattern VCMatchFacts(const std::array<bool, 7> &Facts);
// The control's facts read through its face-controller interfaces (a fact
// whose interface the control lacks is False), matched against the table.
TVCStatePattern VCMatchState(QObject *Control);
// The table's name of a pattern ("" for a pattern not in the table).
QString VCStateName(const TVCStatePattern &Pattern);
// All seven bytes compared in order, stopping at the first difference.
bool VCSamePattern(const TVCStatePattern &A, const TVCStatePattern &B);
