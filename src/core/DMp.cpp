/*
 * Holds the global settings pointer, converts between stored colour references and QColor, and
 * answers small questions about program folder, version, host and open windows through Qt.
 */
#include "core/DMp.h"

#include <QCoreApplication>
#include <QHostInfo>
#include <QMdiArea>
#include <QStandardPaths>

TDM_p *DM_p = nullptr;

TDM_p::TDM_p(QObject *parent) : QObject(parent)
{
    setObjectName(QStringLiteral("DM_p"));
}

TDM_p::~TDM_p()
{
    // Cleared only when it points to this object; SettingColor then uses its fallback.
    if (DM_p == this) DM_p = nullptr;
}

QColor TDM_p::toColor(int ref)
{
    // Red is the lowest byte: 14215166 is 0xD8E7FE, giving red 254, green 231, blue 216.
    const quint32 v = static_cast<quint32>(ref);
    return QColor(v & 0xFF, (v >> 8) & 0xFF, (v >> 16) & 0xFF);
}

QColor SettingColor(int TDM_p::*member, int fallback)
{
    return TDM_p::toColor(DM_p ? DM_p->*member : fallback);
}

int TDM_p::toColorRef(const QColor &c)
{
    return static_cast<int>(static_cast<quint32>(c.red()) | (static_cast<quint32>(c.green()) << 8)
                            | (static_cast<quint32>(c.blue()) << 16));
}

QString TDM_p::ProgramDir() { return QCoreApplication::applicationDirPath(); }

void TDM_p::FIRST_CHILD_CHK(QMdiArea *area) { FIRST_CHILD_FLG = !area || area->subWindowList().isEmpty(); }

QString TDM_p::GetProductVersion() { return QStringLiteral(KIVUNA_VERSION); }

QString TDM_p::GET_MY_HOST_NAME() { return QHostInfo::localHostName(); }

QString TDM_p::GetMyDocFolderPath() { return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation); }
