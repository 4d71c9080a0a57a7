// Every reader of stored bytes opens regular files only: a FIFO nobody writes,
// a device without end and a folder all read as a file that is not there, at once.
#include <filesystem>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "CORE/CoreFastFile.h"
#include "CORE/CoreFile.h"
#include "generic_fx.h"
#include "halyard/FileFormat.h"
#include "halyard/ResourcePackBuilder.h"
#include "insertfx/CSinglePresetFile.h"
#include "tests/support/test_support.h"
#include "velum/CBitmap.h"

namespace {

class StoredFilesTest : public qor_test::HomeTest {};

TEST_F(StoredFilesTest, ReadersOpenOnlyRegularFilesAndNeverWait) {
    // A reader that waits for a writer on the FIFO, or reads /dev/zero to its end, would never
    // return, so the watchdog ends a run that hangs.
    qor_test::Watchdog watchdog(30);
    // Each entry turns its reader's own way of reporting into one bool. The objects are made anew
    // inside the lambda, so nothing carries over from one path to the next.
    const struct {
        const char* name;
        std::function<bool(const std::string&)> opens;
    } readers[] = {
        {"readWholeFile",
         [](const std::string& path) {
             // Null from the start, so the delete[] below does no harm when a failed read leaves
             // the pointer alone.
             uint8_t* bytes = nullptr;
             int32_t size = 0;
             const bool read = readWholeFile(path.c_str(), &bytes, &size) != 0;
             delete[] bytes;
             return read;
         }},
        {"CFileFormat::readFile",
         [](const std::string& path) {
             Halyard::CFileFormat format;
             uint8_t* bytes = nullptr;
             int32_t size = 0;
             // Success is 0 here, the reverse of readWholeFile above, and a buffer must have come
             // back as well.
             const bool read = format.readFile(path.c_str(), &bytes, &size) == 0 && bytes;
             format.freeData(bytes);
             return read;
         }},
        {"CFastFile::open",
         [](const std::string& path) {
             CFastFile file;
             return file.open("%s", CFastFile::kShareRead, path.c_str());
         }},
        {"PNGFileStream::open",
         [](const std::string& path) {
             Velum::PNGFileStream stream;
             return stream.open(path.c_str());
         }},
        {"CResourcePackBuilder::addFile",
         [](const std::string& path) {
             CResourcePackBuilder builder;
             return builder.addFile(path.c_str(), "entry");
         }},
        {"CSinglePresetFile::read",
         [](const std::string& path) {
             insertfx_test::GenericFX fx;
             Velum::CSinglePresetFile file;
             // The regular file holds nothing but 300 'r' bytes and must still give 1, so 1 stands
             // here for a file that was read.
             return file.read(&fx, path.c_str()) == 1;
         }},
    };
    const std::string regular = home_.writeFile("s/regular.bin", std::string(300, 'r')).string();
    const std::string fifo = home_.makeFifo("s/fifo.bin").string();
    std::filesystem::create_directories(home_.root() / "s/folder");
    const std::string endless = (home_.root() / "s/endless.bin").string();
    // The link is an ordinary name in the home folder; only what it leads to shows that it is a
    // device.
    std::filesystem::create_symlink("/dev/zero", endless);
    for (const auto& reader : readers) {
        // The regular file goes first: a reader that failed on everything would otherwise pass the
        // checks below.
        EXPECT_TRUE(reader.opens(regular)) << reader.name;
        for (const std::string& path : {fifo, endless, (home_.root() / "s/folder").string()})
            EXPECT_FALSE(reader.opens(path)) << reader.name << " " << path;
    }
}

}  // namespace
