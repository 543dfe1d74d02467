#pragma once
// How a library control tells whether it draws with visual themes.
struct IVCThemes {
    static constexpr const char *IID = "{E795105E-6BB6-4A44-84D3-2E9664BBC1FE}";
    virtual ~IVCThemes() = default;
    virtual bool GetCtlXP() const = 0;
    virtual void SetCtlXP(bool Value) = 0;
    virtual bool ThemesSupported() const = 0;
};
