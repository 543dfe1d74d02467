#pragma once
// The root of the component library's interfaces. A component may answer
// an interface request itself (QueryInterface, by the interface's
// identifier), which lets it hand out an interface another object
// implements; otherwise the interface is found by its class.
#include <QObject>

struct IVCUnknown {
    virtual ~IVCUnknown() = default;
    // The object that implements the interface named by Iid, or nullptr.
    virtual void *QueryInterface(const char *Iid) = 0;
};

// The interface I of an object: asked first through the object's own
// QueryInterface, then by its class; nullptr for a missing object.
template <class I> I *VCInterface(QObject *Obj)
{
    if (!Obj) return nullptr;
    if (auto *u = dynamic_cast<IVCUnknown *>(Obj))
        if (void *p = u->QueryInterface(I::IID)) return static_cast<I *>(p);
    return dynamic_cast<I *>(Obj);
}

template <class I> bool VCSupports(QObject *Obj) { return VCInterface<I>(Obj) != nullptr; }
