/*
 * Resolves library colours to plain RGB and Qt colours, supplies the fallback behaviour of Assign,
 * and keeps the table of class factories by name. Colour conversions pass through VCColorToRGB,
 * which prefers the desktop palette and falls back to fixed values. The registry is one map shared
 * by the whole program and has no lock.
 */
#include "widgets/VCTypes.h"

#include <QGuiApplication>
#include <QMap>
#include <QPalette>

namespace {

// Classic values of the system colours when no desktop palette is there.
TVCRGB classicSysColor(int index)
{
    switch (index) {
    case 5: return VCRGB(255, 255, 255);
    case 13: return VCRGB(0, 120, 215);
    case 14: return VCRGB(255, 255, 255);
    case 15: return VCRGB(240, 240, 240);
    case 16: return VCRGB(160, 160, 160);
    case 17: return VCRGB(109, 109, 109);
    case 20: return VCRGB(255, 255, 255);
    case 21: return VCRGB(105, 105, 105);
    case 22: return VCRGB(227, 227, 227);
    default: return VCRGB(0, 0, 0);
    }
}

TVCRGB fromQ(const QColor &c) { return VCRGB(c.red(), c.green(), c.blue()); }

// The map is built on first use, so a registration made during static initialisation still finds
// it ready.
QMap<QByteArray, TVCClassFactory> &registry()
{
    static QMap<QByteArray, TVCClassFactory> r;
    return r;
}

} // namespace

TVCRGB VCColorToRGB(TColor c)
{
    // System colours carry the top bit and so are negative as signed values: clBtnFace is
    // 0x8000000F, which gives index 15.
    if (c < 0) {
        const int index = c & 0xFF;
        if (qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
            const QPalette p = QGuiApplication::palette();
            switch (index) {
            case 5: return fromQ(p.color(QPalette::Base));
            case 8: return fromQ(p.color(QPalette::Text));
            case 13: return fromQ(p.color(QPalette::Highlight));
            case 14: return fromQ(p.color(QPalette::HighlightedText));
            case 15: return fromQ(p.color(QPalette::Button));
            case 16: return fromQ(p.color(QPalette::Dark));
            case 17: return fromQ(p.color(QPalette::Disabled, QPalette::Text));
            case 18: return fromQ(p.color(QPalette::ButtonText));
            case 20: return fromQ(p.color(QPalette::Light));
            case 21: return fromQ(p.color(QPalette::Shadow));
            case 22: return fromQ(p.color(QPalette::Midlight));
            // An index without a palette role, such as 0 for clScrollBar, goes on to the classic
            // table, which answers black.
            default: break;
            }
        }
        return classicSysColor(index);
    }
    // The special values lose their meaning here: clNone becomes 0xFFFFFF and clDefault becomes 0.
    return TVCRGB(c) & 0xFFFFFF;
}

QColor VCRGBToQColor(TVCRGB c) { return QColor(VCGetR(c), VCGetG(c), VCGetB(c)); }

QColor VCToQColor(TColor c) { return VCRGBToQColor(VCColorToRGB(c)); }

// Alpha is dropped, and the result is never negative, so it cannot be taken for a system colour.
TColor VCFromQColor(const QColor &c) { return TColor(VCRGB(c.red(), c.green(), c.blue())); }

void TVCPersistent::Assign(const TVCPersistent *Source)
{
    // The source gets the last chance to copy itself; unless it overrides AssignTo, the call ends
    // in EConvertError.
    if (Source) {
        Source->AssignTo(this);
        return;
    }
    throw EConvertError(QStringLiteral("nil を %1 に代入できません").arg(QString::fromLatin1(ClassName())));
}

void TVCPersistent::AssignTo(TVCPersistent *Dest) const
{
    throw EConvertError(QStringLiteral("%1 を %2 に代入できません")
                            .arg(QString::fromLatin1(ClassName()), QString::fromLatin1(Dest->ClassName())));
}

// A name already present has its factory replaced.
void VCRegisterClass(const char *name, TVCClassFactory factory) { registry().insert(QByteArray(name), std::move(factory)); }

bool VCIsClassRegistered(const char *name) { return registry().contains(QByteArray(name)); }

// An unknown name gives null. Factories from VCRegisterClassOf create with new, so the caller has
// to free the result.
TVCPersistent *VCCreateRegistered(const char *name)
{
    const auto it = registry().constFind(QByteArray(name));
    return it == registry().constEnd() ? nullptr : (*it)();
}

void VCUnregisterAllClasses() { registry().clear(); }
