/*
 * Lets a program name a catalogue schema and discards the choice, with refusals turned into a
 * result code and a kept message by the guard it inherits.
 */
#pragma once

#include "FirebirdObject.h"

namespace fbdriver {

// The catalogue of a connection. Firebird 3 has no schemas: a schema name is taken and changes
// nothing.
class FirebirdMetaData final : public FirebirdObject<sqldriver::ISQLMetaData>
{
public:
    explicit FirebirdMetaData(std::shared_ptr<FirebirdClient> client)
        : FirebirdObject(std::move(client))
    { }

    sqldriver::TResult setStringOption(sqldriver::MetaDataOption option, const char *value) override
    {
        return guard(sqldriver::InvalidParameter, [&] {
            if (option != sqldriver::MetaDataOption::SchemaName)
                throw DriverFailure {sqldriver::NotSupported,
                                     "Catalogue option " + std::to_string(static_cast<int>(option))
                                         + " is not supported"};
            if (!value)
                throw DriverFailure {sqldriver::InvalidParameter, "No schema name"};
            return sqldriver::Success;
        });
    }

    // The private destructor leaves release() as the way to destroy the object, so it must come
    // from new and not be used afterwards.
    void release() override { delete this; }

private:
    ~FirebirdMetaData() = default;
};

} // namespace fbdriver
