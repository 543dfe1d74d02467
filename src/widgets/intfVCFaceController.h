#pragma once
// The facts a face controller reads from a control to choose the settings
// of the control's current state.
#include "widgets/VCTypes.h"

struct IVCFaceController {
    static constexpr const char *IID = "{32BE634B-1A6E-4975-9975-241836293C61}";
    virtual ~IVCFaceController() = default;
    virtual bool GetFocusedState() const = 0;
    virtual bool GetMouseAboveState() const = 0;
    virtual bool GetTransparentState() const = 0;
    virtual bool GetCtlXPState() const = 0;
    virtual bool GetThemedState() const = 0;
    virtual bool GetCtl3DState() const = 0;
    virtual bool GetEnabledState() const = 0;
    virtual TColor GetColorState() const = 0;
};

// A control that can be pressed (buttons).
struct IVCFaceControllerPressable {
    static constexpr const char *IID = "{DAF1F323-1814-4CF5-97C9-5B82B945D7E6}";
    virtual ~IVCFaceControllerPressable() = default;
    virtual bool GetPressedState() const = 0;
};

// A control that edits a value (edit boxes).
struct IVCFaceControllerEditable {
    static constexpr const char *IID = "{4CF92C4B-8694-477D-8E1E-2F6A2EAAE960}";
    virtual ~IVCFaceControllerEditable() = default;
    virtual bool GetModifiedState() const = 0;
    virtual bool GetReadOnlyState() const = 0;
    virtual bool GetErrorState() const = 0;
};
