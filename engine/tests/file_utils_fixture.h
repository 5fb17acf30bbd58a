// The fixture of the file-utilities tests: each case starts with no file utilities made yet.
#pragma once

#include <gtest/gtest.h>

#include "engine/platform/CCFileUtils.h"

namespace file_utils_test {

class FileUtilsTest : public ::testing::Test {
protected:
    void SetUp() override { cc::CCFileUtils::purgeFileUtils(); }
    void TearDown() override { cc::CCFileUtils::purgeFileUtils(); }
};

}  // namespace file_utils_test
