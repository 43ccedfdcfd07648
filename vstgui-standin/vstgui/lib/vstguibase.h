#pragma once
// Base types of the editor layer: coordinates, strings, reference counting and shared pointers.
//
// Every object of the layer that is shared between owners is reference counted: a new object
// holds one reference (its creator's), remember() adds one, forget() drops one, and the last
// forget() calls beforeDelete() and then deletes the object through its virtual destructor.

#include <atomic>
#include <cstdint>
#include <utility>

namespace VSTGUI {

using CCoord = double;
using UTF8StringPtr = const char*;
using UTF8StringBuffer = char*;
using IdStringPtr = const char*;

enum CMessageResult
{
    kMessageUnknown = 0,
    kMessageNotified = 1
};

// The reference-counting interface. Kept as a virtual base so that a class reached through
// several interfaces has one count.
class IReference
{
public:
    virtual ~IReference() noexcept = default;
    virtual void forget() = 0;
    virtual void remember() = 0;
};

// Reference counting with a counter of type T (a plain integer or an atomic one).
template <typename T>
class ReferenceCounted : virtual public IReference
{
public:
    ReferenceCounted() = default;
    ~ReferenceCounted() noexcept override = default;

    // A copy is a new object: it starts with its own single reference.
    ReferenceCounted(const ReferenceCounted&) {}
    ReferenceCounted& operator=(const ReferenceCounted&) { return *this; }

    void forget() override
    {
        if (--nbReference == 0)
        {
            beforeDelete();
            delete this;
        }
    }
    void remember() override { ++nbReference; }
    int32_t getNbReference() const { return nbReference; }

protected:
    // Called once, by the last forget(), while the object is still whole.
    virtual void beforeDelete() {}

private:
    T nbReference{1};
};

using NonAtomicReferenceCounted = ReferenceCounted<int32_t>;
using AtomicReferenceCounted = ReferenceCounted<std::atomic<int32_t>>;

// Base of views, timers and the other objects of the layer that take messages.
class CBaseObject : public NonAtomicReferenceCounted
{
public:
    CBaseObject() = default;
    ~CBaseObject() noexcept override = default;
    CBaseObject(const CBaseObject&) = default;
    CBaseObject& operator=(const CBaseObject&) = default;

    virtual CMessageResult notify(CBaseObject* /*sender*/, IdStringPtr /*message*/)
    {
        return kMessageUnknown;
    }
    // A new object copied from this one, holding one reference; null when it cannot be copied.
    virtual CBaseObject* newCopy() const { return nullptr; }
};

// Holds one reference on a reference-counted object.
template <class I>
class SharedPointer
{
public:
    SharedPointer() noexcept = default;
    // Takes a reference of its own on ptr unless remember is false (then it adopts the
    // caller's reference).
    SharedPointer(I* p, bool remember = true) noexcept : ptr(p)
    {
        if (ptr && remember)
            ptr->remember();
    }
    SharedPointer(const SharedPointer& other) noexcept : SharedPointer(other.ptr) {}
    SharedPointer(SharedPointer&& other) noexcept : ptr(std::exchange(other.ptr, nullptr)) {}
    template <class T>
    SharedPointer(const SharedPointer<T>& other) noexcept : SharedPointer(other.get())
    {
    }
    ~SharedPointer() noexcept { reset(); }

    SharedPointer& operator=(I* p) noexcept
    {
        if (p != ptr)
        {
            if (p)
                p->remember();
            std::swap(p, ptr);
            if (p)
                p->forget();
        }
        return *this;
    }
    SharedPointer& operator=(const SharedPointer& other) noexcept { return *this = other.ptr; }
    SharedPointer& operator=(SharedPointer&& other) noexcept
    {
        if (this != &other)
        {
            I* old = std::exchange(ptr, std::exchange(other.ptr, nullptr));
            if (old)
                old->forget();
        }
        return *this;
    }

    // Drops the reference (the object may be deleted here).
    void reset() noexcept
    {
        if (I* old = std::exchange(ptr, nullptr))
            old->forget();
    }

    I* get() const noexcept { return ptr; }
    I* operator->() const noexcept { return ptr; }
    I& operator*() const noexcept { return *ptr; }
    operator I*() const noexcept { return ptr; }
    explicit operator bool() const noexcept { return ptr != nullptr; }

    template <class T>
    T* cast() const
    {
        return dynamic_cast<T*>(ptr);
    }

private:
    I* ptr = nullptr;
};

// Adopts the caller's reference (no remember).
template <class I>
SharedPointer<I> owned(I* p) noexcept
{
    return SharedPointer<I>(p, false);
}

// Takes a reference of its own.
template <class I>
SharedPointer<I> shared(I* p) noexcept
{
    return SharedPointer<I>(p, true);
}

// A new object held by the returned pointer alone.
template <class I, typename... Args>
SharedPointer<I> makeOwned(Args&&... args)
{
    return SharedPointer<I>(new I(std::forward<Args>(args)...), false);
}

} // namespace VSTGUI
