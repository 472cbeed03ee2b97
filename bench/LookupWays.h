#pragma once

#include "BareClient.h"

#include <iterator>
#include <optional>
#include <string>
#include <string_view>

// The ways a bare client can run the code lookup, which differ in the round trips a lookup
// takes and in what they keep open on the server between lookups.
namespace bench {

enum class LookupWay {
    // A read-committed transaction started and committed around each lookup, as the driver
    // does today.
    PerTransaction,
    // One read-only read-committed transaction kept for all lookups. Firebird 3 starts such a
    // transaction pre-committed, so it should hold back no garbage collection.
    ReadOnlyKept,
    // One read-committed transaction kept for all lookups, which the server commits after each
    // statement (isc_tpb_autocommit).
    AutoCommitKept,
};

inline constexpr std::string_view lookupWayNames[]
    = {"per-transaction", "read-only-kept", "autocommit-kept"};

inline std::optional<LookupWay> lookupWayNamed(std::string_view name)
{
    for (std::size_t i = 0; i < std::size(lookupWayNames); ++i) {
        if (lookupWayNames[i] == name)
            return LookupWay(i);
    }
    return std::nullopt;
}

// CodeLookup run one of those ways. finish() ends the kept transaction.
class WayLookup
{
public:
    WayLookup(IAttachment *attachment, ThrowStatusWrapper &status, LookupWay way)
        : m_lookup(attachment, status)
        , m_status(status)
    {
        static const unsigned char readOnly[]
            = {isc_tpb_version3, isc_tpb_read, isc_tpb_read_committed, isc_tpb_rec_version,
               isc_tpb_wait};
        static const unsigned char autoCommit[]
            = {isc_tpb_version3,    isc_tpb_write, isc_tpb_read_committed,
               isc_tpb_rec_version, isc_tpb_wait,  isc_tpb_autocommit};
        if (way == LookupWay::ReadOnlyKept)
            m_kept = attachment->startTransaction(&status, sizeof readOnly, readOnly);
        else if (way == LookupWay::AutoCommitKept)
            m_kept = attachment->startTransaction(&status, sizeof autoCommit, autoCommit);
    }

    // True when the code has a row.
    bool run(const std::string &code)
    {
        return m_kept ? m_lookup.run(code, m_kept) : m_lookup.run(code);
    }

    // The transaction kept between lookups, or null.
    ITransaction *keptTransaction() const { return m_kept; }

    void finish()
    {
        if (m_kept)
            m_kept->commit(&m_status);
        m_kept = nullptr;
    }

    const std::string &name() const { return m_lookup.name(); }

private:
    CodeLookup m_lookup;
    ThrowStatusWrapper &m_status;
    ITransaction *m_kept = nullptr;
};

} // namespace bench
