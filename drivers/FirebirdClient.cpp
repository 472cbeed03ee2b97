#include "FirebirdClient.h"

#include <cerrno>
#include <utility>
#include <vector>

namespace fbdriver {

namespace {

using GetMasterInterface = Firebird::IMaster *(*)();

// A message from the server quotes names and values in the connection's character set, which
// need not be UTF-8; bytes that are not UTF-8 become U+FFFD rather than reaching the caller.
std::string asUtf8(const std::string &text)
{
    static const char replacement[] = "\xEF\xBF\xBD";
    std::string result;
    result.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        // Stays 0 for a byte that cannot begin a character: a continuation byte, C0, C1 or
        // anything above F4.
        std::size_t length = 0;
        unsigned codePoint = 0;
        if (lead < 0x80) {
            length = 1;
            codePoint = lead;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
            codePoint = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            codePoint = lead & 0x0F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            codePoint = lead & 0x07;
        }
        // A sequence cut off by the end of the text fails here, before the loop could read past
        // it.
        bool valid = length > 0 && i + length <= text.size();
        for (std::size_t k = 1; valid && k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            valid = (next & 0xC0) == 0x80;
            // Each continuation byte adds six bits: C3 A9 starts as 3 and becomes E9, the letter
            // "é".
            codePoint = (codePoint << 6) | (next & 0x3F);
        }
        // Overlong forms, surrogates and values beyond U+10FFFF are not UTF-8 either.
        static const unsigned smallest[] = {0, 0, 0x80, 0x800, 0x10000};
        valid = valid && codePoint >= smallest[length] && codePoint <= 0x10FFFF
            && (codePoint < 0xD800 || codePoint > 0xDFFF);
        if (valid) {
            result.append(text, i, length);
            i += length;
        } else {
            result += replacement;
            // Steps over the one bad byte, so what follows is read afresh: a single-byte "é" (E9)
            // before "ab" gives U+FFFD and then "ab", though E9 announces three bytes.
            ++i;
        }
    }
    return result;
}

bool isConnectionLostCode(intptr_t code)
{
    switch (code) {
    case isc_network_error:
    case isc_net_read_err:
    case isc_net_write_err:
    case isc_conn_lost:
    case isc_lost_db_connection:
    case isc_shutdown:
    case isc_att_shutdown:
    case isc_net_server_shutdown:
        return true;
    default:
        return false;
    }
}

} // namespace

std::shared_ptr<FirebirdClient> FirebirdClient::load(const std::string &fileName)
{
    auto library = platform::SharedLibrary::load(fileName);
    const auto getMaster
        = reinterpret_cast<GetMasterInterface>(library.symbol("fb_get_master_interface"));
    // A library without the export and one that returns no master both end as a null client.
    Firebird::IMaster *master = getMaster ? getMaster() : nullptr;
    if (!master)
        return nullptr;
    // make_shared() could not reach the private constructor.
    return std::shared_ptr<FirebirdClient>(new FirebirdClient(std::move(library), master));
}

FirebirdClient::FirebirdClient(platform::SharedLibrary library, Firebird::IMaster *master)
    : m_library(std::move(library))
    , m_master(master)
    , m_provider(master->getDispatcher())
    , m_util(master->getUtilInterface())
    , m_loadingThread(std::this_thread::get_id())
    , m_loadingThreadStatus(master->getStatus())
{ }

FirebirdClient::~FirebirdClient()
{
    m_loadingThreadStatus->dispose();
    m_provider->release();
}

Firebird::IStatus *FirebirdClient::threadStatus() const
{
    // The thread that loaded the client makes nearly every call; its status needs no look-up
    // among the thread's own variables, which costs a call into the loader in a library loaded
    // at run time.
    if (std::this_thread::get_id() == m_loadingThread)
        return emptied(m_loadingThreadStatus);
    struct ThreadStatus
    {
        Firebird::IMaster *master = nullptr;
        Firebird::IStatus *status = nullptr;
        ~ThreadStatus()
        {
            if (status)
                status->dispose();
        }
    };
    thread_local ThreadStatus held;
    if (held.master != m_master) {
        if (held.status)
            held.status->dispose();
        held.status = m_master->getStatus();
        held.master = m_master;
    }
    return emptied(held.status);
}

Firebird::IStatus *FirebirdClient::emptied(Firebird::IStatus *status)
{
    // Emptying costs more than asking whether there is anything to empty, which there seldom is.
    if (status->getState() != 0)
        status->init();
    // The embedded engine checks a shared file it opens (at attach, and at detach, as it clears
    // the monitoring data) in a loop that goes round again while errno reads EINTR, whether or
    // not the check failed. A signal that interrupted this thread before (the request to end,
    // arriving while the event loop waited in poll) left EINTR there, and the engine would spin
    // for ever: every call starts with a clean errno.
    errno = 0;
    return status;
}

std::string FirebirdClient::formatStatus(Firebird::IStatus *status) const
{
    // Grows fourfold, from 4096 to 16384 and on, until the text leaves room. Conversion to UTF-8
    // waits for the uncut text, as a character split at the buffer's end would turn into U+FFFD.
    std::vector<char> buffer(4096);
    for (;;) {
        const unsigned length
            = m_util->formatStatus(buffer.data(), static_cast<unsigned>(buffer.size()), status);
        // A full buffer may have cut the text short: try again with room to spare.
        if (length < buffer.size())
            return asUtf8(std::string(buffer.data(), length));
        buffer.resize(buffer.size() * 4);
    }
}

namespace {

// Walks the vector argument by argument and gives the test every error code until one matches, so
// a code standing behind a more general one is found too. Other arguments are stepped over,
// because a number or an address among them could happen to equal a code. The vector has to end
// with isc_arg_end, the sole stop for a walk without a match.
template<class Test> bool anyError(Firebird::IStatus *status, Test test)
{
    const intptr_t *vector = status->getErrors();
    while (*vector != isc_arg_end) {
        const intptr_t type = *vector++;
        if (type == isc_arg_gds && test(*vector))
            return true;
        // A counted string takes two slots, its length and its address; every other kind one.
        vector += type == isc_arg_cstring ? 2 : 1;
    }
    return false;
}

} // namespace

bool FirebirdClient::isConnectionLost(Firebird::IStatus *status)
{
    return anyError(status, isConnectionLostCode);
}

bool FirebirdClient::hasError(Firebird::IStatus *status, intptr_t code)
{
    // The wanted code may stand anywhere in the vector, not just first.
    return anyError(status, [code](intptr_t found) { return found == code; });
}

} // namespace fbdriver
