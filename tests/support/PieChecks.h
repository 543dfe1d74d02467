#pragma once
// Checks of the composition pies' layout that several tests share.
#include "analyses/Fkosei.h"
#include "analyses/PieLayout.h"

#include <QString>
#include <cmath>

// Two pies side by side: one radius, one level, the titles on one line.
inline QString oneSizeOneLine(const TPieLayout &layout)
{
    if (layout.radii.size() != 2) return QString("%1 pies").arg(layout.radii.size());
    if (std::fabs(layout.radii[0] - layout.radii[1]) > 0.5)
        return QString("the pies are %1 and %2 across").arg(2 * layout.radii[0]).arg(2 * layout.radii[1]);
    if (std::fabs(layout.centres[0].y() - layout.centres[1].y()) > 0.5)
        return QString("the pies stand at %1 and %2").arg(layout.centres[0].y()).arg(layout.centres[1].y());
    if (layout.titles.size() != 2 || layout.titles[0].isEmpty() != layout.titles[1].isEmpty())
        return QString("one pie has a title, the other none");
    if (!layout.titles[0].isEmpty() && std::fabs(layout.titles[0].top() - layout.titles[1].top()) > 0.5)
        return QString("the titles stand at %1 and %2").arg(layout.titles[0].top()).arg(layout.titles[1].top());
    return QString();
}

// No slice has a label on its pie while a bigger slice of that pie has none.
inline QString labelledBiggestFirst(const TPieLayout &layout, const QList<QList<TPieSlice>> &pies)
{
    for (int k = 0; k < pies.size(); ++k) {
        QList<bool> labelled(pies[k].size(), false);
        for (const TPieLabel &l : layout.labels)
            if (l.pie == k) labelled[l.slice] = true;
        for (int a = 0; a < labelled.size(); ++a)
            for (int b = 0; b < labelled.size(); ++b)
                if (!labelled[a] && labelled[b] && pies[k][b].value < pies[k][a].value)
                    return QString("%1 (%2) has no label while %3 (%4) has one")
                        .arg(pies[k][a].label, PiePercentText(pies[k][a].percent), pies[k][b].label, PiePercentText(pies[k][b].percent));
    }
    return QString();
}

// The legend lists each pie's entries together, the first pie's first.
inline QString groupedByPie(const TPieLayout &layout)
{
    for (int j = 1; j < layout.legend.size(); ++j)
        if (layout.legend[j].pie < layout.legend[j - 1].pie)
            return QString("%1 after %2").arg(layout.legend[j].text, layout.legend[j - 1].text);
    return QString();
}
