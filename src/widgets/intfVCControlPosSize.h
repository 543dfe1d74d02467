/*
 * Abstract interface for allowing, locking and observing the moving and sizing of a control.
 */
#pragma once
// Moving and sizing a control with the mouse.
#include "widgets/VCTypes.h"

struct IVCControlPosSize {
    // VCInterface passes this identifier to an object's QueryInterface before it tries a
    // dynamic_cast.
    static constexpr const char *IID = "{EE3AFF62-E73A-41F2-B04D-D24710377EBD}";
    virtual ~IVCControlPosSize() = default;
    virtual bool GetAllowMoving() const = 0;
    virtual void SetAllowMoving(bool Value) = 0;
    virtual bool GetAllowSizing() const = 0;
    virtual void SetAllowSizing(bool Value) = 0;
    virtual bool GetControlLocked() const = 0;
    virtual void SetControlLocked(bool Value) = 0;
    // The rectangle comes back through R.
    virtual void GetMoveRect(TRect &R) = 0;
    virtual void SetOnMove(TNotifyEvent Value) = 0;
    virtual TNotifyEvent GetOnMove() const = 0;
};
