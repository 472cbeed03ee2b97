#pragma once

#include "FirebirdObject.h"

#include <string>

namespace fbdriver {

// The catalogue of a connection. Firebird 3 has no schemas: the schema name is only kept.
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
            m_schemaName = value;
            return sqldriver::Success;
        });
    }

    void release() override { delete this; }

private:
    ~FirebirdMetaData() = default;

    std::string m_schemaName;
};

} // namespace fbdriver
