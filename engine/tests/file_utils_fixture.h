// The fixture of the file-utilities tests: each case starts with no file utilities made yet.
#pragma once

#include <gtest/gtest.h>

#include "engine/platform/CCFileUtils.h"
#include "engine/testing/test_support.h"

namespace file_utils_test {

using engine_test::ScopedEnvironment;
using engine_test::TemporaryFolder;
using engine_test::writeFile;

// The name the cases' temporary folders start with.
const char* const FOLDER_PREFIX = "file_utils_test";

class FileUtilsTest : public ::testing::Test {
protected:
    void SetUp() override { cc::CCFileUtils::purgeFileUtils(); }
    void TearDown() override { cc::CCFileUtils::purgeFileUtils(); }
};

}  // namespace file_utils_test
