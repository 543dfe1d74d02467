#pragma once
// Shared types of the component library: colours in the library's own
// 0x00BBGGRR form (with the system-colour and "none" values), rectangles
// whose right and bottom edges are exclusive, the persistent root with
// Assign, the change callback type, the library's errors and its class
// registry for streaming.
#include <QByteArray>
#include <QColor>
#include <QRect>
#include <QString>
#include <functional>
#include <stdexcept>

// ---------------------------------------------------------------- colours

using TColor = qint32;

constexpr TColor VCSysColor(int index) { return static_cast<TColor>(0x80000000u | unsigned(index)); }

// System colours (resolved through the desktop's palette by VCColorToRGB).
constexpr TColor clScrollBar = VCSysColor(0);
constexpr TColor clWindow = VCSysColor(5);
constexpr TColor clWindowText = VCSysColor(8);
constexpr TColor clHighlight = VCSysColor(13);
constexpr TColor clHighlightText = VCSysColor(14);
constexpr TColor clBtnFace = VCSysColor(15);
constexpr TColor clBtnShadow = VCSysColor(16);
constexpr TColor clGrayText = VCSysColor(17);
constexpr TColor clBtnText = VCSysColor(18);
constexpr TColor clBtnHighlight = VCSysColor(20);
constexpr TColor cl3DDkShadow = VCSysColor(21);
constexpr TColor cl3DLight = VCSysColor(22);

// Plain colours.
constexpr TColor clBlack = 0x000000;
constexpr TColor clMaroon = 0x000080;
constexpr TColor clGreen = 0x008000;
constexpr TColor clNavy = 0x800000;
constexpr TColor clGray = 0x808080;
constexpr TColor clSilver = 0xC0C0C0;
constexpr TColor clRed = 0x0000FF;
constexpr TColor clLime = 0x00FF00;
constexpr TColor clYellow = 0x00FFFF;
constexpr TColor clBlue = 0xFF0000;
constexpr TColor clFuchsia = 0xFF00FF;
constexpr TColor clAqua = 0xFFFF00;
constexpr TColor clWhite = 0xFFFFFF;
constexpr TColor clMedGray = 0xA4A0A0;
constexpr TColor clNone = 0x1FFFFFFF;
constexpr TColor clDefault = 0x20000000;

// A plain RGB value (0x00BBGGRR) of the library.
using TVCRGB = quint32;

constexpr TVCRGB VCRGB(int r, int g, int b)
{
    return TVCRGB(r & 0xFF) | (TVCRGB(g & 0xFF) << 8) | (TVCRGB(b & 0xFF) << 16);
}
constexpr int VCGetR(TVCRGB c) { return int(c & 0xFF); }
constexpr int VCGetG(TVCRGB c) { return int((c >> 8) & 0xFF); }
constexpr int VCGetB(TVCRGB c) { return int((c >> 16) & 0xFF); }

// A colour as plain RGB: system colours through the desktop's palette
// (fixed classic values without a GUI application), others their low 24 bits.
TVCRGB VCColorToRGB(TColor c);
QColor VCToQColor(TColor c);
QColor VCRGBToQColor(TVCRGB c);
TColor VCFromQColor(const QColor &c);

// ------------------------------------------------------------- rectangles

struct TPoint {
    int X = 0;
    int Y = 0;
    bool operator==(const TPoint &) const = default;
};

// Left and top inclusive, right and bottom exclusive.
struct TRect {
    int Left = 0;
    int Top = 0;
    int Right = 0;
    int Bottom = 0;

    static TRect Bounds(int x, int y, int w, int h) { return {x, y, x + w, y + h}; }
    static TRect FromQRect(const QRect &r) { return {r.left(), r.top(), r.left() + r.width(), r.top() + r.height()}; }
    int Width() const { return Right - Left; }
    int Height() const { return Bottom - Top; }
    bool IsEmpty() const { return Right <= Left || Bottom <= Top; }
    QRect ToQRect() const { return QRect(Left, Top, Width(), Height()); }
    TRect Deflated(int d) const { return {Left + d, Top + d, Right - d, Bottom - d}; }
    TRect Deflated(int dx, int dy) const { return {Left + dx, Top + dy, Right - dx, Bottom - dy}; }
    void Deflate(int d) { *this = Deflated(d); }
    TRect Offset(int dx, int dy) const { return {Left + dx, Top + dy, Right + dx, Bottom + dy}; }
    bool operator==(const TRect &) const = default;
};

// ----------------------------------------------------------------- errors

// The library's errors; ClassName gives the error class, text() the message.
class EVCError : public std::runtime_error {
public:
    explicit EVCError(const QString &text) : std::runtime_error(text.toStdString()), m_text(text) {}
    QString text() const { return m_text; }
    virtual const char *ClassName() const { return "Exception"; }

private:
    QString m_text;
};

#define VC_DECLARE_ERROR(Name, Base)                                                                   \
    class Name : public Base {                                                                         \
    public:                                                                                            \
        explicit Name(const QString &text) : Base(text) {}                                             \
        const char *ClassName() const override { return #Name; }                                       \
    };

VC_DECLARE_ERROR(EConvertError, EVCError)
VC_DECLARE_ERROR(EListError, EVCError)
VC_DECLARE_ERROR(EOutOfResources, EVCError)
VC_DECLARE_ERROR(EInvalidPointer, EVCError)
VC_DECLARE_ERROR(EInvalidGraphicOperation, EVCError)
VC_DECLARE_ERROR(EStreamError, EVCError)
VC_DECLARE_ERROR(EReadError, EStreamError)
VC_DECLARE_ERROR(EWriteError, EStreamError)
VC_DECLARE_ERROR(EFOpenError, EStreamError)
VC_DECLARE_ERROR(EFCreateError, EStreamError)
VC_DECLARE_ERROR(EErrorCheckingWave, EVCError)
VC_DECLARE_ERROR(EInvalidWave, EVCError)

// The library's resource text of a file that cannot be opened, used with
// its placeholder unfilled where the library's messages quote it.
inline QString VCFileOpenErrorText() { return QStringLiteral("ファイル %s は開けません"); }

// ---------------------------------------------------- persistent root

class TVCPersistent;
using TNotifyEvent = std::function<void(TVCPersistent *Sender)>;

#define VC_CLASS(Name)                                                                                 \
public:                                                                                                \
    static constexpr const char *StaticClassName = #Name;                                              \
    const char *ClassName() const override { return #Name; }

class TVCPersistent {
public:
    virtual ~TVCPersistent() = default;
    virtual const char *ClassName() const { return "TPersistent"; }
    // Copies Source into this object; a source it cannot take goes to the
    // source's AssignTo, which raises the library's conversion error.
    virtual void Assign(const TVCPersistent *Source);

protected:
    virtual void AssignTo(TVCPersistent *Dest) const;
};

// Class registry for streaming: a class registered once by name can be
// created from its name.
using TVCClassFactory = std::function<TVCPersistent *()>;
void VCRegisterClass(const char *name, TVCClassFactory factory);
bool VCIsClassRegistered(const char *name);
TVCPersistent *VCCreateRegistered(const char *name);
void VCUnregisterAllClasses();

template <class T> void VCRegisterClassOf()
{
    if (!VCIsClassRegistered(T::StaticClassName))
        VCRegisterClass(T::StaticClassName, [] { return static_cast<TVCPersistent *>(new T); });
}
