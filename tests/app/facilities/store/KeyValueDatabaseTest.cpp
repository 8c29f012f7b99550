/*
 * Exercises the key-value store on real database files: values must survive closing and reopening,
 * and two open connections must see each other's writes. A fresh temporary folder is used for each
 * test.
 */
#include "app/facilities/store/KeyValueDatabase.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

using vivo::KeyValueDatabase;
using vivo::test::TempDir;

class KeyValueDatabaseTest : public testing::Test {
  protected:
    TempDir folder;
    // Initialised from `folder`, so it has to stay below it. The nested folders do not exist,
    // which leaves creating them to the database.
    std::string path = folder.join("nested/folder/store.sqlite3");
};

TEST_F(KeyValueDatabaseTest, KeepsStringsAcrossReopeningInWalMode) {
    // The explicit length keeps the inner NUL; 14 also takes in the literal's closing NUL after
    // its 13 bytes.
    const std::string binaryish("nul\0inside \xc3\xa9", 14);
    {
        KeyValueDatabase db(path);
        EXPECT_EQ(db.journalMode(), "wal");
        db.set("a", "1");
        db.set("a", "2");
        db.set("", "empty key");
        db.set("bytes", binaryish);
        db.multiSet({{"b", "x"}, {"c", ""}});
        db.remove("b");
        db.remove("never there");
    }
    KeyValueDatabase db(path);
    EXPECT_EQ(db.get("a"), "2");
    EXPECT_EQ(db.get(""), "empty key");
    EXPECT_EQ(db.get("bytes"), binaryish);
    EXPECT_EQ(db.get("c"), "");
    EXPECT_EQ(db.get("b"), std::nullopt);
    EXPECT_EQ(db.allKeys(), (std::vector<std::string>{"", "a", "bytes", "c"}));
    // Answers come in the order asked, with nullopt for a missing key, unlike the empty value of
    // "c".
    EXPECT_EQ(db.multiGet({"c", "zz", "a"}),
              (std::vector<KeyValueDatabase::Entry>{{"c", ""}, {"zz", std::nullopt}, {"a", "2"}}));
    db.multiRemove({"a", "c"});
    EXPECT_EQ(db.allKeys(), (std::vector<std::string>{"", "bytes"}));
    db.clear();
    EXPECT_TRUE(db.allKeys().empty());
}

TEST_F(KeyValueDatabaseTest, TwoConnectionsSeeEachOthersCommittedWrites) {
    KeyValueDatabase first(path);
    KeyValueDatabase second(path);
    first.multiSet({{"slot1", "a"}, {"slot2", "b"}});
    EXPECT_EQ(second.multiGet({"slot1", "slot2"}),
              (std::vector<KeyValueDatabase::Entry>{{"slot1", "a"}, {"slot2", "b"}}));
    second.set("slot1", "c");
    EXPECT_EQ(first.get("slot1"), "c");
}

TEST_F(KeyValueDatabaseTest, AFolderThatCannotBeMadeIsAnError) {
    // A file stands where the folder would have to be made.
    const auto blocker = folder.write("file", "not a folder");
    EXPECT_THROW(KeyValueDatabase(blocker + "/store.sqlite3"), vivo::KeyValueError);
}

} // namespace
