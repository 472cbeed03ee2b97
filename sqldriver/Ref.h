#pragma once

#include <utility>

namespace sqldriver {

// The one owner of a handle that is given back with release(): a driver object of this contract
// on the program's side, a client interface inside a driver. Nothing else holds such a handle,
// so no path can forget to give it back.
//
//     sqldriver::Ref<ISQLCommand> command;
//     if (const TResult result = connection->getSQLCommand(command.receive()))
//         ...;                        // command stays empty
//     command->prepare(...);          // given back when `command` goes
//
// A handle whose interface counts references (it has addRef()) may also be copied. After a call
// that gave the handle back by itself (a successful commit, detach or close), forget() it.
template<class Interface> class Ref
{
public:
    Ref() = default;
    // Takes over a handle that was handed out.
    explicit Ref(Interface *adopted) noexcept
        : m_handle(adopted)
    { }
    Ref(const Ref &other) requires requires(Interface *handle)
    {
        handle->addRef();
    } : m_handle(other.m_handle)
    {
        if (m_handle)
            m_handle->addRef();
    }
    Ref(Ref &&other) noexcept
        : m_handle(std::exchange(other.m_handle, nullptr))
    { }
    Ref &operator=(Ref &&other) noexcept
    {
        Ref(std::move(other)).swap(*this);
        return *this;
    }
    Ref &operator=(const Ref &other) requires requires(Interface *handle) { handle->addRef(); }
    {
        Ref(other).swap(*this);
        return *this;
    }
    ~Ref() { reset(); }

    Interface *get() const noexcept { return m_handle; }
    Interface *operator->() const noexcept { return m_handle; }
    explicit operator bool() const noexcept { return m_handle != nullptr; }

    // Gives the handle back now.
    void reset() noexcept
    {
        if (m_handle)
            std::exchange(m_handle, nullptr)->release();
    }
    // Gives back what is held and lends the place to a call that hands a new handle out.
    Interface **receive() noexcept
    {
        reset();
        return &m_handle;
    }
    // Lets go without giving back: the handle is already gone.
    void forget() noexcept { m_handle = nullptr; }
    void swap(Ref &other) noexcept { std::swap(m_handle, other.m_handle); }

private:
    Interface *m_handle = nullptr;
};

} // namespace sqldriver
