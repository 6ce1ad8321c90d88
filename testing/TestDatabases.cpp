/*
 * Turns a JSON source into database bytes by parsing and then building; a failure in either step
 * is recorded without ending the test at once.
 */
#include "testing/TestDatabases.h"

#include "tools/dbwriter/DatabaseWriter.h"

#include <gtest/gtest.h>

std::vector<uint8_t> BuildTestDatabase(const std::string& json)
{
    DatabaseSource source;
    std::vector<uint8_t> file;
    std::string error;
    if (!ParseDatabaseSource(json, source, error) || !BuildDatabase(source, file, error))
        ADD_FAILURE() << "test database: " << error;
    return file;
}

// image_ must stay declared before view_: members are initialised in declaration order, and view_
// is made from image_'s bytes.
GuardedDatabaseBytes::GuardedDatabaseBytes(const std::vector<uint8_t>& bytes) : image_(bytes), view_(image_.Bytes())
{
}
