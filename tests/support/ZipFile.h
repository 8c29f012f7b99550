#pragma once

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <zip.h>

#include <string>
#include <vector>

namespace vivo::test {

struct ZipEntry {
    std::string name;
    std::string contents;
    bool isLink = false; // marked a symbolic link to `contents`
    zip_int32_t method = ZIP_CM_DEFAULT;
};

// Writes an archive holding exactly these entries, names byte for byte, so a
// test can build the hostile archives no well-behaved tool makes.
inline void writeZipFile(const std::string& path, const std::vector<ZipEntry>& entries) {
    int error = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    ASSERT_NE(archive, nullptr) << path;
    for (const auto& entry : entries) {
        zip_source_t* source =
            zip_source_buffer(archive, entry.contents.data(), entry.contents.size(), 0);
        const auto index = zip_file_add(archive, entry.name.c_str(), source, ZIP_FL_ENC_RAW);
        ASSERT_GE(index, 0) << entry.name << ": " << zip_strerror(archive);
        ASSERT_EQ(
            zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), entry.method, 0), 0)
            << entry.name << ": " << zip_strerror(archive);
        if (entry.isLink) {
            zip_file_set_external_attributes(archive, static_cast<zip_uint64_t>(index), 0,
                                             ZIP_OPSYS_UNIX, (S_IFLNK | 0777) << 16);
        }
    }
    ASSERT_EQ(zip_close(archive), 0) << path;
}

} // namespace vivo::test
