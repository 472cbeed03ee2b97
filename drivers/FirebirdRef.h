#pragma once

#include <utility>

namespace fbdriver {

// One reference to a reference-counted Firebird interface, given back when it goes.
template<class Interface> class FirebirdRef
{
public:
    FirebirdRef() = default;
    // Takes over a reference the client handed out.
    explicit FirebirdRef(Interface *adopted)
        : m_interface(adopted)
    { }
    FirebirdRef(const FirebirdRef &other)
        : m_interface(other.m_interface)
    {
        if (m_interface)
            m_interface->addRef();
    }
    FirebirdRef(FirebirdRef &&other) noexcept
        : m_interface(std::exchange(other.m_interface, nullptr))
    { }
    FirebirdRef &operator=(FirebirdRef other) noexcept
    {
        std::swap(m_interface, other.m_interface);
        return *this;
    }
    ~FirebirdRef() { reset(); }

    Interface *get() const { return m_interface; }
    Interface *operator->() const { return m_interface; }
    explicit operator bool() const { return m_interface != nullptr; }

    void reset()
    {
        if (m_interface)
            std::exchange(m_interface, nullptr)->release();
    }
    // After a call that gave the reference back itself (a successful close or free).
    void forget() { m_interface = nullptr; }

private:
    Interface *m_interface = nullptr;
};

} // namespace fbdriver
