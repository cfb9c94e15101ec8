/*
 * Tests ExternalDatabase, which opens a database from a connection text, hands out integer handles
 * for record sets and reads fields by name. The database here is either an SQLite file built in a
 * temp directory or a fake driver registered in a DriverRegistry. The fixture writes a three-row
 * Number table through the SQLite C API. It then opens that table with a connection text whose DBQ
 * path goes through Gbk, because the unit takes and returns code page 936 texts. Query gives a
 * handle above zero, or zero on failure; EndOfSet, ReadField, MoveNext, WalkFailed and
 * CloseRecordSet take that handle, and an unknown or closed handle acts as an empty set. The fake
 * classes count live connections and sets in a shared FakeState, so the plug tests can check
 * destruction order, what Connect receives and what happens when a driver throws.
 */
#include "platform/external_database.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <ostream>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/access_driver.h"
#include "platform_test_support.h"

namespace platform {

namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

using testing::Gbk;
using testing::TempDir;

// Makes an SQLite file from UTF-8 statements, through the C API.
void MakeDatabase(const fs::path& file, const char* sql) {
  sqlite3* db = nullptr;
  const int rc = sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  // An ASSERT inside a void helper only returns from the helper, so every caller wraps it in
  // ASSERT_NO_FATAL_FAILURE to stop the test.
  ASSERT_EQ(rc, SQLITE_OK) << file;
  char* error = nullptr;
  const int execRc = sqlite3_exec(db, sql, nullptr, nullptr, &error);
  // The error text is copied before sqlite3_free releases it, and the handle is closed before the
  // last assertion, so a failed exec still reports its message and leaves no connection open.
  const std::string message = error ? error : "";
  sqlite3_free(error);
  sqlite3_close(db);
  ASSERT_EQ(execRc, SQLITE_OK) << message;
}

// Rows chosen for edge values: Chinese texts, brackets and a double quote inside values, an
// escaped apostrophe, INT64_MIN, a huge negative real, an empty blob beside a NULL blob, and a
// NULL Note beside an empty one. Tests depend on this order, so rowid 3 is the row whose Area is
// a"b.
constexpr char kFixture[] = R"sql(
CREATE TABLE Number (type TEXT, Area TEXT, Number TEXT, Count INTEGER, Ratio REAL, Data BLOB, Note TEXT);
INSERT INTO Number VALUES ('联通', '广东', '13000000001', 7, 0.5, x'00ff10', NULL);
INSERT INTO Number VALUES ('移动', '[北京]', '13800000002', -9223372036854775808, -1.25e300, x'', 'it''s');
INSERT INTO Number VALUES ('电信', 'a"b', '18900000003', 0, 0.0, NULL, '');
)sql";

// The extra DriverId and UID attributes must be accepted and ignored, because every fixture open
// goes through this text.
Text AccessText(const Text& dbq) {
  return "ODBC;DBQ=" + dbq + ";Driver={Microsoft Access Driver (*.mdb, *.accdb)};DriverId=25;UID=admin;";
}

// Reads every remaining record's values of the named columns.
std::vector<std::vector<FieldValue>> Walk(ExternalDatabase& db, std::int32_t handle, const std::vector<Text>& names) {
  std::vector<std::vector<FieldValue>> rows;
  // The loop stops at the first EndOfSet that is true, which also happens for handle zero and for
  // a set that failed mid-walk, so the result holds only the records read before that point.
  while (!db.EndOfSet(handle)) {
    auto& row = rows.emplace_back();
    for (const auto& name : names) row.push_back(db.ReadField(handle, name));
    db.MoveNext(handle);
  }
  return rows;
}

class ExternalDatabaseTest : public ::testing::Test {
 protected:
  // Each test gets a new file in its own TempDir, so writes made by one test never reach another.
  void SetUp() override { ASSERT_NO_FATAL_FAILURE(MakeDatabase(file_, kFixture)); }

  // The last argument false keeps the driver's message box from showing if the open fails.
  void OpenFixture(bool readOnly) { ASSERT_TRUE(db_.Open(AccessText(Gbk(file_.string())), readOnly, false)); }

  // Reads the single count row without moving and then closes the set, so each call leaves no
  // handle behind; the type check shows that count(*) comes back as an integer value.
  std::int64_t RowCount() {
    const std::int32_t handle = db_.Query("SELECT count(*) AS n FROM [Number]");
    const FieldValue n = db_.ReadField(handle, "n");
    db_.CloseRecordSet(handle);
    EXPECT_EQ(n.type, FieldType::Integer);
    return n.integer;
  }

  TempDir dir_;
  // Despite the extension, the file is an SQLite database written by MakeDatabase.
  fs::path file_ = dir_.path() / "Data_jingjian.accdb";
  ExternalDatabase db_;
};

TEST_F(ExternalDatabaseTest, OpensAndCloses) {
  // Both modes run on one object, so the test also checks that Close leaves the unit ready to open
  // again.
  for (const bool readOnly : {true, false}) {
    EXPECT_FALSE(db_.IsOpen());
    ASSERT_NO_FATAL_FAILURE(OpenFixture(readOnly));
    EXPECT_TRUE(db_.IsOpen());
    EXPECT_EQ(RowCount(), 3);
    db_.Close();
    EXPECT_FALSE(db_.IsOpen());
    db_.Close();  // twice is nothing
    // After Close, Query gives handle zero and Execute gives false, instead of touching a released
    // connection.
    EXPECT_EQ(db_.Query("SELECT 1 AS x"), 0) << "closed";
    EXPECT_FALSE(db_.Execute("CREATE TABLE t (x)")) << "closed";
  }
}

TEST_F(ExternalDatabaseTest, FindsTheDriverByNameWithoutLetterCaseAndIgnoresTheDialogFlag) {
  // A lower-case key, a driver name in another letter case, no ODBC prefix and no trailing
  // semicolon must all still match.
  const Text text = "dbq=" + Gbk(file_.string()) + ";DRIVER={microsoft access driver (*.MDB, *.ACCDB)}";
  for (const bool showDialog : {true, false}) {
    EXPECT_TRUE(db_.Open(text, true, showDialog));
    EXPECT_EQ(RowCount(), 3);
  }
}

TEST_F(ExternalDatabaseTest, RefusesWhatItCannotOpenAndCreatesNothing) {
  const fs::path textFile = dir_.path() / "notes.accdb";
  std::ofstream(textFile) << "This is a text file, not a database; it is long enough to hold a header.\n";
  const fs::path emptyFile = dir_.path() / "empty.accdb";
  // A zero-length file is one that SQLite treats as a new empty database, so the unit must refuse
  // it and must not write into it.
  std::ofstream{emptyFile};
  const fs::path folder = dir_.path() / "folder.accdb";
  fs::create_directory(folder);
  const Text d = Gbk(dir_.path().string());
  const Text driver = ";Driver={Microsoft Access Driver (*.mdb, *.accdb)}";

  struct Case {
    const char* name;
    Text text;
  };
  // Every case must fail in both modes. Some are names SQLite gives a special meaning, such as a
  // file: URI with mode=rwc or :memory:. A NUL in the path would cut a C string down to the
  // existing fixture path, so the bytes after it must cause a refusal.
  const Case cases[] = {
      {"missing file", AccessText(d + "/missing.accdb")},
      {"missing folder", AccessText(d + "/missing/x.accdb")},
      {"text file", AccessText(d + "/notes.accdb")},
      {"empty file", AccessText(d + "/empty.accdb")},
      {"folder", AccessText(d + "/folder.accdb")},
      {"URI that would create", AccessText("file:" + d + "/uri.accdb?mode=rwc")},
      {"in-memory name", AccessText(":memory:")},
      {"NUL byte in the path", AccessText(Gbk(file_.string()) + std::string(1, '\0') + "x")},
      {"no DBQ", "ODBC" + driver},
      {"empty DBQ", "DBQ=" + driver},
      {"unknown driver", "DBQ=" + Gbk(file_.string()) + ";Driver={Microsoft Paradox Driver (*.db)}"},
      {"the Excel driver on a database", "DBQ=" + Gbk(file_.string()) + ";Driver={Microsoft Excel Driver (*.xls)}"},
      {"driver name with a blank too many",
       "DBQ=" + Gbk(file_.string()) + ";Driver={Microsoft Access Driver  (*.mdb, *.accdb)}"},
      {"no driver", "ODBC;DBQ=" + Gbk(file_.string())},
      {"malformed text", "DBQ=" + Gbk(file_.string()) + driver + ";PWD={x"},
      {"empty text", ""},
  };
  // The listing is taken before any open, so the later comparison proves that no failed open
  // created or removed an entry.
  std::set<fs::path> before;
  for (const auto& entry : fs::directory_iterator(dir_.path())) before.insert(entry.path());

  for (const bool readOnly : {true, false}) {
    for (const auto& c : cases) {
      EXPECT_FALSE(db_.Open(c.text, readOnly, false)) << c.name << (readOnly ? " read-only" : " read-write");
      EXPECT_FALSE(db_.IsOpen()) << c.name;
      // With a database open, a failed Open keeps it.
      ASSERT_NO_FATAL_FAILURE(OpenFixture(true));
      // The same failing text is tried with the fixture open, and the row count afterwards shows
      // that the old connection still answers.
      EXPECT_FALSE(db_.Open(c.text, readOnly, false)) << c.name;
      EXPECT_TRUE(db_.IsOpen()) << c.name;
      EXPECT_EQ(RowCount(), 3) << c.name;
      db_.Close();
    }
  }
  std::set<fs::path> after;
  for (const auto& entry : fs::directory_iterator(dir_.path())) after.insert(entry.path());
  EXPECT_EQ(after, before);
  // Even a read-write attempt must not have written anything into the empty file.
  EXPECT_EQ(fs::file_size(emptyFile), 0u);
}

TEST_F(ExternalDatabaseTest, ReadsRecordsByNameWithTheirTypes) {
  ASSERT_NO_FATAL_FAILURE(OpenFixture(true));
  const std::int32_t handle = db_.Query("SELECT * FROM [Number]");
  ASSERT_GT(handle, 0);
  const std::vector<Text> names = {"type", "Area", "Number", "Count", "Ratio", "Data", "Note"};
  // Expected rows in table order. Texts come back in code page 936, and the first value is given
  // as raw bytes. INT64_MIN, the empty blob and NULL beside an empty Note check the type mapping
  // at its edges.
  const std::vector<std::vector<FieldValue>> expected = {
      {FieldValue::OfText("\xc1\xaa\xcd\xa8"), FieldValue::OfText(Gbk("广东")), FieldValue::OfText("13000000001"),
       FieldValue::OfInteger(7), FieldValue::OfReal(0.5), FieldValue::OfBinary({0x00, 0xff, 0x10}),
       FieldValue::OfNull()},
      {FieldValue::OfText(Gbk("移动")), FieldValue::OfText(Gbk("[北京]")), FieldValue::OfText("13800000002"),
       FieldValue::OfInteger(INT64_MIN), FieldValue::OfReal(-1.25e300), FieldValue::OfBinary({}),
       FieldValue::OfText("it's")},
      {FieldValue::OfText(Gbk("电信")), FieldValue::OfText("a\"b"), FieldValue::OfText("18900000003"),
       FieldValue::OfInteger(0), FieldValue::OfReal(0.0), FieldValue::OfNull(), FieldValue::OfText("")},
  };
  EXPECT_EQ(Walk(db_, handle, names), expected);
  EXPECT_TRUE(db_.EndOfSet(handle));
  db_.MoveNext(handle);  // past the end is nothing
  EXPECT_TRUE(db_.EndOfSet(handle));
  EXPECT_EQ(db_.ReadField(handle, "type"), FieldValue()) << "no current record";
  db_.CloseRecordSet(handle);
  EXPECT_TRUE(db_.EndOfSet(handle)) << "a closed handle is unknown";
}

TEST_F(ExternalDatabaseTest, GivesAnEmptyTextForAFieldThatIsNotThere) {
  ASSERT_NO_FATAL_FAILURE(OpenFixture(true));
  const std::int32_t handle =
      db_.Query(Gbk("SELECT [type], [Area] AS [地区] FROM [Number] WHERE [Number] = '13000000001'"));
  ASSERT_GT(handle, 0);
  ASSERT_FALSE(db_.EndOfSet(handle));
  EXPECT_EQ(db_.ReadField(handle, Gbk("地区")), FieldValue::OfText(Gbk("广东"))) << "a GBK column name";
  // Names match exactly, so a different letter case, a trailing blank, an empty name and a column
  // the SELECT renamed or never returned all read as the empty value.
  for (const Text name : {"TYPE", "Type", "Area", "type ", "", "Number"}) {
    EXPECT_EQ(db_.ReadField(handle, name), FieldValue()) << name;
  }
  EXPECT_EQ(db_.ReadField(handle, "type"), FieldValue::OfText(Gbk("联通")));
  EXPECT_EQ(FieldValue(), FieldValue::OfText("")) << "the empty value is an empty text";
}

// A walk that reads its fields into one value that keeps its memory gets what a fresh read gets,
// whatever the value held before: names asked for in turn, the type changing from field to field,
// names that are not there, the set's end; in a database of UTF-8 texts and in one of UTF-16.
TEST_F(ExternalDatabaseTest, ReadsIntoAKeptValueWhatAFreshReadGives) {
  // The list repeats names, switches the type between text, integer, blob and real, and includes
  // two absent names, so kept passes through every kind of transition before a compare.
  const std::vector<Text> names = {"Area", "Number", "Area", "Area", "Count", "Data",   "Ratio", "Note",
                                   "type", "nosuch", "Area", "AREA", "Data",  "Number", "Note",  "type"};
  // With UTF-16le, SQLite stores the texts in another encoding, so the conversion to code page 936
  // must work from either storage form.
  for (const char* encoding : {"UTF-8", "UTF-16le"}) {
    const fs::path file = dir_.path() / (std::string(encoding) + ".accdb");
    ASSERT_NO_FATAL_FAILURE(
        MakeDatabase(file, ("PRAGMA encoding = '" + std::string(encoding) + "';" + kFixture).c_str()));
    ASSERT_TRUE(db_.Open(AccessText(Gbk(file.string())), true, false));
    const std::int32_t handle = db_.Query("SELECT * FROM [Number]");
    ASSERT_GT(handle, 0);
    // Starting as a nonempty binary value means the first read must replace both the type and the
    // old buffer.
    FieldValue kept = FieldValue::OfBinary({1, 2, 3});
    std::vector<Text> areas;
    while (!db_.EndOfSet(handle)) {
      for (const Text& name : names) {
        const FieldValue fresh = db_.ReadField(handle, name);
        // The second call starts from a value that already equals fresh, so any content left over
        // from an earlier value would show up as a difference.
        db_.ReadField(handle, name, kept);
        EXPECT_EQ(kept, fresh) << encoding << " record " << areas.size() << " " << name;
        db_.ReadField(handle, name, kept);
        EXPECT_EQ(kept, fresh) << encoding << " record " << areas.size() << " " << name << ", read again";
      }
      db_.ReadField(handle, "Area", kept);
      areas.push_back(kept.text);
      db_.MoveNext(handle);
    }
    EXPECT_EQ(areas, (std::vector<Text>{Gbk("广东"), Gbk("[北京]"), "a\"b"})) << encoding;
    // Past the end, the kept overload must reset to the empty value and not leave the last Area in
    // place.
    db_.ReadField(handle, "Area", kept);
    EXPECT_EQ(kept, FieldValue()) << encoding << ": no current record";
    db_.Close();
  }
}

TEST_F(ExternalDatabaseTest, MatchesCodePage936TextAgainstStoredUtf8) {
  ASSERT_NO_FATAL_FAILURE(OpenFixture(true));
  // The statement is in code page 936 while the stored data is UTF-8, so both the = test and the
  // LIKE pattern match only if the unit converts the statement before SQLite sees it.
  const std::int32_t handle = db_.Query("SELECT [Number] FROM [Number] WHERE [type] = '" + Gbk("移动") +
                                        "' AND [Area] LIKE '%" + Gbk("北京") + "%'");
  EXPECT_EQ(Walk(db_, handle, {"Number"}), std::vector<std::vector<FieldValue>>{{FieldValue::OfText("13800000002")}});
}

TEST_F(ExternalDatabaseTest, StatementsThatCannotRunGiveHandleZero) {
  ASSERT_NO_FATAL_FAILURE(OpenFixture(false));
  // Syntax errors, unknown names, unbalanced brackets or quotes, empty text, statements with no
  // rows, a second statement, and SQL after a NUL must all give handle zero.
  const std::string cases[] = {
      "SELEC * FROM [Number]",
      "SELECT * FROM [NoSuchTable]",
      "SELECT [NoSuchColumn] FROM [Number]",  // a bracketed name is never taken for a string
      "SELECT [type FROM [Number]",
      "SELECT 'unterminated FROM [Number]",
      "",
      " ; ",
      "DELETE FROM [Number]",                 // returns no rows, so it does not run
      "SELECT 1 AS x; DELETE FROM [Number]",  // a second statement
      "SELECT 1 AS x; SELECT 2 AS y",         //
      "SELECT 1 AS x\0; DELETE FROM [Number]"s,
      "SELECT abs(-9223372036854775807 - 1) AS x",  // fails on the first record
  };
  // The overflow case fails only when its row is computed, yet it must still give zero, so Query
  // itself steps to the first record before it returns a handle.
  for (const auto& sql : cases) {
    const std::int32_t handle = db_.Query(sql);
    EXPECT_EQ(handle, 0) << sql;
    // Handle zero acts as an unknown set under every call, including MoveNext and CloseRecordSet,
    // which must have no effect.
    EXPECT_TRUE(db_.EndOfSet(handle)) << sql;
    EXPECT_FALSE(db_.WalkFailed(handle)) << sql;
    EXPECT_EQ(db_.ReadField(handle, "x"), FieldValue()) << sql;
    db_.MoveNext(handle);
    db_.CloseRecordSet(handle);
  }
  // The count proves that no DELETE ran, whether it stood alone, came after a SELECT or came after
  // a NUL.
  EXPECT_EQ(RowCount(), 3) << "nothing was deleted";

  // An INSERT followed by a DELETE fails as a whole, and the NUL case must run neither the part
  // before the NUL nor the whole text.
  const std::string executeCases[] = {
      "DELET FROM [Number]",
      "INSERT INTO [Number] ([type]) VALUES ('x'); DELETE FROM [Number]",
      "DELETE FROM [Number] WHERE [Nosuch] = 1",
      "",
      "DELETE FROM [Number] WHERE 0\0 OR 1"s,
  };
  for (const auto& sql : executeCases) EXPECT_FALSE(db_.Execute(sql)) << sql;
  EXPECT_EQ(RowCount(), 3) << "nothing was inserted or deleted";

  // Negative, extreme and never-issued handles act as empty sets with no failure, so WalkFailed is
  // true only for a set that really stopped on an error.
  for (const std::int32_t unknown : {0, -1, 12345, INT32_MIN, INT32_MAX}) {
    EXPECT_TRUE(db_.EndOfSet(unknown));
    EXPECT_FALSE(db_.WalkFailed(unknown));
    EXPECT_EQ(db_.ReadField(unknown, "type"), FieldValue());
  }
}

TEST_F(ExternalDatabaseTest, ExecutesChangesOnlyWhenOpenForWriting) {
  const Text insert = "INSERT INTO [Number] ([type], [Area], [Number]) VALUES ('" + Gbk("联通") + "', '" + Gbk("上海") +
                      "', '13100000004');";
  ASSERT_NO_FATAL_FAILURE(OpenFixture(true));
  // A read-only open refuses both data changes and schema changes.
  EXPECT_FALSE(db_.Execute(insert));
  EXPECT_FALSE(db_.Execute("CREATE TABLE t (x)"));
  EXPECT_EQ(RowCount(), 3);

  // Opening again on the same object replaces the read-only connection with a writable one,
  // without a Close in between.
  ASSERT_NO_FATAL_FAILURE(OpenFixture(false));
  EXPECT_TRUE(db_.Execute(insert));
  EXPECT_TRUE(db_.Execute("UPDATE [Number] SET [Note] = '" + Gbk("新") + "' WHERE [Number] = '13100000004'"));
  const std::int32_t handle = db_.Query("SELECT [Area], [Note] FROM [Number] WHERE [Number] = '13100000004'");
  EXPECT_EQ(Walk(db_, handle, {"Area", "Note"}),
            (std::vector<std::vector<FieldValue>>{{FieldValue::OfText(Gbk("上海")), FieldValue::OfText(Gbk("新"))}}));
  db_.Close();

  // Stored as UTF-8, for any other reader of the file.
  sqlite3* raw = nullptr;
  // The file is read again through the bare C API after Close, so the check sees what is on disk
  // and not a conversion done by the unit.
  ASSERT_EQ(sqlite3_open_v2(file_.c_str(), &raw, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  sqlite3_stmt* statement = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(raw, "SELECT Area FROM Number WHERE Number = '13100000004'", -1, &statement, nullptr),
            SQLITE_OK);
  ASSERT_EQ(sqlite3_step(statement), SQLITE_ROW);
  // The compared literal is in this source's UTF-8, which shows that the code page 936 input was
  // converted before it was stored.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0))), "上海");
  sqlite3_finalize(statement);
  sqlite3_close(raw);
}

TEST(AccessSql, TurnsBracketedNamesIntoQuotedOnesAndLeavesTheRest) {
  struct Case {
    std::string sql;
    std::optional<std::string> expected;
  };
  // A bracketed name becomes a double-quoted one, with any double quote inside it doubled.
  // Brackets inside single-quoted strings, double-quoted or backquoted names and comments are left
  // alone, and a -- comment ends at the newline. Only an unclosed bracket gives nullopt; unclosed
  // strings and comments pass through unchanged.
  const Case cases[] = {
      {"", ""},
      {"SELECT 1", "SELECT 1"},
      {"SELECT [Number] FROM [Number]", R"(SELECT "Number" FROM "Number")"},
      {"WHERE [Area]='[北京]'", R"(WHERE "Area"='[北京]')"},
      {"'it''s [x]' [y]", R"('it''s [x]' "y")"},
      {"'' [y] ''", R"('' "y" '')"},
      {R"("a[1]" [b])", R"("a[1]" "b")"},
      {R"("say ""[x]""" [b])", R"("say ""[x]""" "b")"},
      {R"([say "hi"])", R"("say ""hi""")"},
      {"`x[1]` [y]", R"(`x[1]` "y")"},
      {"-- [c] 'x\n[d]", "-- [c] 'x\n\"d\""},
      {"/* [e] ' */ [f]", "/* [e] ' */ \"f\""},
      {"[a[b]", R"("a[b")"},
      {"[]", R"("")"},
      {"a - [b] / [c]", R"(a - "b" / "c")"},
      {"[a", std::nullopt},
      {"[a] [b", std::nullopt},
      {"'unterminated [x]", "'unterminated [x]"},  // left for SQLite to refuse
      {"/* unterminated [x]", "/* unterminated [x]"},
  };
  for (const auto& c : cases) EXPECT_EQ(AccessSqlToSqlite(c.sql), c.expected) << c.sql;
}

TEST(AccessSql, MakesFileNamesFromDbqPaths) {
  struct Case {
    Text dbq;
    std::string expected;
  };
  // Backslashes become slashes, and a path that does not start with a separator gets a leading ./.
  // That way a drive letter, a file: URI or :memory: turns into a plain relative file name, and an
  // empty DBQ stays empty.
  const Case cases[] = {
      {"/srv/data/x.accdb", "/srv/data/x.accdb"},
      {"\\srv\\data\\x.accdb", "/srv/data/x.accdb"},
      {"D:\\tool\\Data_jingjian.accdb", "./D:/tool/Data_jingjian.accdb"},
      {"x.accdb", "./x.accdb"},
      {"file:x.accdb?mode=rwc", "./file:x.accdb?mode=rwc"},
      {":memory:", "./:memory:"},
      // 0x81 0x5C is one character ("乗") whose trail byte is "\": it is no separator.
      {"\\srv\\\x81\x5C\xba\xc5\\x.accdb", "/srv/乗号/x.accdb"},
      {"", ""},
  };
  // The expected names are UTF-8, so AccessFileName also converts from code page 936.
  for (const auto& c : cases) EXPECT_EQ(AccessFileName(c.dbq), c.expected) << c.dbq;
}

TEST_F(ExternalDatabaseTest, LeavesBracketsInLiteralsAndQuotedNamesAlone) {
  ASSERT_NO_FATAL_FAILURE(OpenFixture(true));
  // A string literal, a double-quoted name and a literal holding an apostrophe and brackets must
  // reach SQLite untouched. The alias say "x" checks that double quotes inside a bracketed name
  // survive as part of the column name.
  const std::int32_t handle = db_.Query(
      "SELECT '[Area]' AS [Literal], \"Area\" AS [say \"x\"], 'it''s [y]' AS [Quote] FROM [Number] WHERE [Area] = '" +
      Gbk("[北京]") + "'");
  EXPECT_EQ(Walk(db_, handle, {"Literal", "say \"x\"", "Quote"}),
            (std::vector<std::vector<FieldValue>>{
                {FieldValue::OfText("[Area]"), FieldValue::OfText(Gbk("[北京]")), FieldValue::OfText("it's [y]")}}));
}

TEST_F(ExternalDatabaseTest, OpensPathsWithBackslashesAndCodePage936Folders) {
  // "乗" is 0x81 0x5C in code page 936: its trail byte is a backslash.
  const fs::path folder = dir_.path() / "号码库乗";
  fs::create_directory(folder);
  ASSERT_NO_FATAL_FAILURE(MakeDatabase(folder / "数据.accdb", kFixture));
  // Gives the same file in backslash form, which AccessFileName has to convert back.
  const auto backslashed = [](std::string path) {
    std::replace(path.begin(), path.end(), '/', '\\');
    return path;
  };
  const Text cases[] = {
      Gbk(file_.string()),
      Gbk(backslashed(file_.string())),
      Gbk((folder / "数据.accdb").string()),
      Gbk(backslashed((folder / "数据.accdb").string())),
  };
  // Confirms that the path really holds the two-byte character whose trail byte is a backslash;
  // otherwise the last case would not test a split in the middle of a character.
  ASSERT_NE(cases[3].find("\x81\x5C"), Text::npos);
  for (const auto& dbq : cases) {
    EXPECT_TRUE(db_.Open(AccessText(dbq), true, false)) << ToUtf8(dbq);
    EXPECT_EQ(RowCount(), 3) << ToUtf8(dbq);
  }
}

TEST_F(ExternalDatabaseTest, WalksRecordsAsTheyAreRead) {
  ASSERT_NO_FATAL_FAILURE(OpenFixture(true));
  // The third record fails to compute. A set read whole at the start could not give the first two.
  const std::int32_t handle = db_.Query(
      "SELECT CASE WHEN rowid < 3 THEN [Number] ELSE abs(-9223372036854775805 - rowid) END AS n FROM [Number] ORDER BY "
      "rowid");
  ASSERT_GT(handle, 0);
  // Before the walk reaches the failing record, the set has not failed.
  EXPECT_FALSE(db_.WalkFailed(handle));
  EXPECT_EQ(Walk(db_, handle, {"n"}), (std::vector<std::vector<FieldValue>>{{FieldValue::OfText("13000000001")},
                                                                            {FieldValue::OfText("13800000002")}}));
  // The set ended at the record that failed, not after its last one: the walker can tell.
  EXPECT_TRUE(db_.WalkFailed(handle));
  db_.CloseRecordSet(handle);
  // After CloseRecordSet the handle is unknown, and an unknown handle reports no failure.
  EXPECT_FALSE(db_.WalkFailed(handle));
}

TEST_F(ExternalDatabaseTest, WalksALargeTableInRowOrder) {
  constexpr std::int64_t kRows = 320000;
  const fs::path big = dir_.path() / "big.accdb";
  // (x * 7919) % 320000 scatters the stored x values, for example 7919 for x = 1 and 15838 for x =
  // 2, so only rowid gives increasing numbers.
  ASSERT_NO_FATAL_FAILURE(MakeDatabase(big, R"sql(
    CREATE TABLE Big (x INTEGER, y TEXT);
    WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 320000)
    INSERT INTO Big SELECT (x * 7919) % 320000, '号' || x FROM c;
  )sql"));
  ASSERT_TRUE(db_.Open(AccessText(Gbk(big.string())), true, false));
  const std::int32_t handle = db_.Query("SELECT rowid AS r, [x], [y] FROM [Big]");
  std::int64_t count = 0;
  bool inOrder = true;
  while (!db_.EndOfSet(handle)) {
    ++count;
    // The n-th record read must have rowid n, counting from 1, and the && keeps the first
    // mismatch.
    inOrder = inOrder && db_.ReadField(handle, "r") == FieldValue::OfInteger(count);
    db_.MoveNext(handle);
  }
  EXPECT_EQ(count, kRows);
  EXPECT_TRUE(inOrder);
  EXPECT_FALSE(db_.WalkFailed(handle));
}

TEST_F(ExternalDatabaseTest, GivesEachRecordSetItsOwnHandle) {
  ASSERT_NO_FATAL_FAILURE(OpenFixture(true));
  std::set<std::int32_t> seen;
  const std::int32_t first = db_.Query("SELECT [type] FROM [Number] ORDER BY rowid");
  const std::int32_t second = db_.Query("SELECT [type] FROM [Number] ORDER BY rowid DESC");
  ASSERT_GT(first, 0);
  ASSERT_GT(second, 0);
  EXPECT_NE(first, second);
  seen.insert({first, second});

  // Two sets of one connection walk on their own.
  db_.MoveNext(first);
  // first was moved once and so sits on the second record, while second, sorted descending, still
  // sits on the last row.
  EXPECT_EQ(db_.ReadField(first, "type"), FieldValue::OfText(Gbk("移动")));
  EXPECT_EQ(db_.ReadField(second, "type"), FieldValue::OfText(Gbk("电信")));

  db_.CloseRecordSet(first);
  EXPECT_TRUE(db_.EndOfSet(first));
  EXPECT_FALSE(db_.EndOfSet(second));
  const std::int32_t third = db_.Query("SELECT 1 AS x");
  EXPECT_TRUE(seen.insert(third).second) << "a closed set's handle is not given again";

  // Closing the unit closes its sets; opening again does not bring their handles back.
  db_.Close();
  EXPECT_TRUE(db_.EndOfSet(second));
  EXPECT_EQ(db_.ReadField(second, "type"), FieldValue());
  // A reopened unit must not bring second back, and fourth must differ from every handle given
  // before Close.
  ASSERT_NO_FATAL_FAILURE(OpenFixture(true));
  EXPECT_TRUE(db_.EndOfSet(second));
  const std::int32_t fourth = db_.Query("SELECT 1 AS x");
  EXPECT_TRUE(seen.insert(fourth).second);
}

TEST_F(ExternalDatabaseTest, QueriesFromTwoThreads) {
  ASSERT_NO_FATAL_FAILURE(OpenFixture(true));
  const Text kinds[] = {Gbk("联通"), Gbk("移动")};
  const Text numbers[] = {"13000000001", "13800000002"};
  std::vector<std::int32_t> handles[2];
  std::atomic<int> wrong{0};
  // Each thread runs 200 queries on the one shared unit and must see only its own row; wrong
  // counts mismatches and row counts other than one from either thread.
  const auto work = [&](int t) {
    for (int i = 0; i < 200; ++i) {
      const std::int32_t handle = db_.Query("SELECT [Number] FROM [Number] WHERE [type] = '" + kinds[t] + "'");
      handles[t].push_back(handle);
      int rows = 0;
      while (!db_.EndOfSet(handle)) {
        if (db_.ReadField(handle, "Number") != FieldValue::OfText(numbers[t])) ++wrong;
        ++rows;
        db_.MoveNext(handle);
      }
      if (rows != 1) ++wrong;
      db_.CloseRecordSet(handle);
    }
  };
  // The other thread uses kind 1 while this one uses kind 0, so the two threads walk interleaved
  // sets of one connection.
  std::thread other(work, 1);
  work(0);
  other.join();
  EXPECT_EQ(wrong, 0);
  std::set<std::int32_t> all(handles[0].begin(), handles[0].end());
  all.insert(handles[1].begin(), handles[1].end());
  // 2 × 200 queries must give 400 distinct nonzero handles, even though each set is closed before
  // the next query.
  EXPECT_EQ(all.size(), 400u) << "every handle differs";
  EXPECT_EQ(all.count(0), 0u);
}

TEST_F(ExternalDatabaseTest, ClosesWhileAnotherThreadWalks) {
  ASSERT_NO_FATAL_FAILURE(OpenFixture(true));
  const std::int32_t handle =
      db_.Query("WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 100000000) SELECT x FROM c");
  ASSERT_GT(handle, 0);
  std::atomic<bool> started{false};
  std::thread walker([&] {
    // Ends when the unit is closed: the handle is then unknown, which is an empty set.
    while (!db_.EndOfSet(handle)) {
      db_.ReadField(handle, "x");
      db_.MoveNext(handle);
      // This is set only after a full step, so Close happens while the walk is under way.
      started = true;
    }
  });
  while (!started) std::this_thread::yield();
  db_.Close();
  walker.join();
  EXPECT_FALSE(db_.IsOpen());
  EXPECT_TRUE(db_.EndOfSet(handle));
}

// A driver of this test's own, to check the unit's side of the plug: what it passes to a driver,
// the order it closes in, and what it makes of a driver that throws.
struct FakeState {
  // Number of FakeConnection objects alive; a set destroyed while this is zero marks
  // closedOutOfOrder.
  int connections = 0;
  int recordSets = 0;
  bool closedOutOfOrder = false;
  // DBQ value seen by the latest Connect, or empty when the text had none.
  Text lastDbq;
  bool lastReadOnly = false;
  // When true, FakeConnection::Close fails and fills in a message.
  bool closeFails = false;
};

// Gives rows 0 to rows-1, each with one field named row holding its index; a throwing set throws
// on its first MoveNext.
class FakeRecordSet : public RecordSet {
 public:
  FakeRecordSet(FakeState& state, int rows, bool throwing) : state_(state), rows_(rows), throwing_(throwing) {
    ++state_.recordSets;
  }
  ~FakeRecordSet() override {
    // A set that outlives every connection means the unit destroyed the connection before its
    // sets.
    if (state_.connections == 0) state_.closedOutOfOrder = true;
    --state_.recordSets;
  }
  bool EndOfSet() const override { return row_ >= rows_; }
  void MoveNext() override {
    if (throwing_) throw std::runtime_error("lost the file");
    ++row_;
  }
  // Returns nullopt for any other name or past the end, which leaves it to the unit to decide what
  // a missing field reads as.
  std::optional<FieldValue> Field(const Text& name) const override {
    if (row_ >= rows_ || name != "row") return std::nullopt;
    return FieldValue::OfInteger(row_);
  }

 private:
  FakeState& state_;
  int rows_;
  bool throwing_;
  int row_ = 0;
};

class FakeConnection : public DatabaseConnection {
 public:
  explicit FakeConnection(FakeState& state) : state_(state) { ++state_.connections; }
  ~FakeConnection() override { --state_.connections; }
  // The SQL text picks the behaviour: throw throws, none returns a null set, throwing set gives a
  // set that throws on MoveNext, and anything else gives three rows.
  std::unique_ptr<RecordSet> Query(const Text& sql) override {
    if (sql == "throw") throw std::runtime_error("query");
    if (sql == "none") return nullptr;
    return std::make_unique<FakeRecordSet>(state_, 3, sql == "throwing set");
  }
  bool Execute(const Text& sql) override {
    if (sql == "throw") throw std::runtime_error("execute");
    return sql == "ok";
  }
  bool Close(DriverMessage& message) override {
    // message is filled only on failure, for the unit to pass on to the message box.
    if (state_.closeFails) message = {"Fake", "could not write"};
    return !state_.closeFails;
  }

 private:
  FakeState& state_;
};

class FakeDriver : public DatabaseDriver {
 public:
  explicit FakeDriver(FakeState& state) : state_(state) {}
  std::unique_ptr<DatabaseConnection> Connect(const ConnectionText& attributes, bool readOnly,
                                              DriverMessage& message) override {
    // The key is looked up as DBQ while one test writes dbq, so the attribute lookup ignores
    // letter case.
    const ConnectionAttribute* dbq = attributes.Find("DBQ");
    state_.lastDbq = dbq ? dbq->value : Text();
    state_.lastReadOnly = readOnly;
    if (state_.lastDbq == "throw") throw std::runtime_error("connect");
    if (state_.lastDbq == "fail") {
      message = {"Fake", "could not open"};
      return nullptr;
    }
    return std::make_unique<FakeConnection>(state_);
  }

 private:
  FakeState& state_;
};

TEST(ExternalDatabasePlug, HandsTheAttributesToTheNamedDriver) {
  FakeState state;
  DriverRegistry registry;
  // The name is registered in one letter case, and the Open below uses another.
  registry.Register("Microsoft Excel Driver (*.xls)", std::make_shared<FakeDriver>(state));
  ExternalDatabase db(registry);

  // {a;b}}.xls} is a braced value: the semicolon stays inside it and }} stands for one }, which
  // gives a;b}.xls.
  EXPECT_TRUE(db.Open("ODBC;Driver={microsoft excel driver (*.XLS)};dbq={a;b}}.xls}", true, true));
  EXPECT_EQ(state.lastDbq, "a;b}.xls");
  EXPECT_TRUE(state.lastReadOnly);
  EXPECT_TRUE(db.Open("Driver={Microsoft Excel Driver (*.xls)};DBQ=x.xls", false, false));
  EXPECT_FALSE(state.lastReadOnly);
  EXPECT_EQ(state.connections, 1) << "opening again closed the first connection";

  // An open that fails keeps the connection held until then.
  EXPECT_FALSE(db.Open("Driver={Microsoft Access Driver (*.mdb, *.accdb)};DBQ=x.accdb", true, false))
      << "not in this registry";
  EXPECT_FALSE(db.Open("Driver={Microsoft Excel Driver (*.xls)};DBQ=fail", true, false));
  EXPECT_FALSE(db.Open("Driver={Microsoft Excel Driver (*.xls)};DBQ=throw", true, false));
  // The four opens fail for four reasons in turn: a name not in the registry, a driver that
  // returns null, a driver that throws, and a text that does not parse.
  EXPECT_FALSE(db.Open("not a connection text {", true, false));
  EXPECT_TRUE(db.IsOpen());
  EXPECT_EQ(state.connections, 1);
  // The throwing Connect was reached and its exception caught by Open, while the unparsable text
  // never reached the driver.
  EXPECT_EQ(state.lastDbq, "throw");
  db.Close();
  EXPECT_EQ(state.connections, 0);

  // A later registration under the same name replaces the driver.
  FakeState second;
  // The same name in another case replaces the earlier entry, so the next Open reaches the driver
  // bound to second.
  registry.Register("MICROSOFT EXCEL DRIVER (*.XLS)", std::make_shared<FakeDriver>(second));
  EXPECT_TRUE(db.Open("Driver={Microsoft Excel Driver (*.xls)};DBQ=y.xls", true, false));
  EXPECT_EQ(second.lastDbq, "y.xls");
  EXPECT_EQ(state.lastDbq, "throw");
}

TEST(ExternalDatabasePlug, ClosesRecordSetsBeforeTheConnectionAndSurvivesThrowingDrivers) {
  FakeState state;
  DriverRegistry registry;
  registry.Register("Fake", std::make_shared<FakeDriver>(state));
  ExternalDatabase db(registry);
  ASSERT_TRUE(db.Open("Driver=Fake;DBQ=x", true, false));

  const std::int32_t handle = db.Query("rows");
  ASSERT_GT(handle, 0);
  EXPECT_EQ(db.ReadField(handle, "row"), FieldValue::OfInteger(0));
  db.MoveNext(handle);
  EXPECT_EQ(db.ReadField(handle, "row"), FieldValue::OfInteger(1));
  // A null set and a throwing Query both give handle zero, and a throwing Execute gives false.
  EXPECT_EQ(db.Query("none"), 0);
  EXPECT_EQ(db.Query("throw"), 0);
  EXPECT_FALSE(db.Execute("throw"));
  EXPECT_TRUE(db.Execute("ok"));

  const std::int32_t throwing = db.Query("throwing set");
  ASSERT_GT(throwing, 0);
  EXPECT_FALSE(db.EndOfSet(throwing));
  // The driver throws here; the unit catches the exception, destroys that set, as the count of one
  // shows, and marks the handle as failed.
  db.MoveNext(throwing);
  EXPECT_TRUE(db.EndOfSet(throwing)) << "a set that threw is closed, so a walk over it ends";
  EXPECT_TRUE(db.WalkFailed(throwing)) << "and the walk can tell that it ended in an error";
  EXPECT_FALSE(db.WalkFailed(handle));
  EXPECT_EQ(state.recordSets, 1);
  db.CloseRecordSet(throwing);
  // Once the handle is closed, WalkFailed no longer knows it.
  EXPECT_FALSE(db.WalkFailed(throwing));

  {
    // A second unit on the same registry shares the driver and so shares the counts.
    ExternalDatabase other(registry);
    ASSERT_TRUE(other.Open("Driver=Fake;DBQ=y", true, false));
    EXPECT_GT(other.Query("rows"), 0);
    EXPECT_EQ(state.recordSets, 2);
  }  // destroying a unit closes it
  EXPECT_EQ(state.recordSets, 1);
  EXPECT_EQ(state.connections, 1);

  // The sets go before the connection, as the unchanged closedOutOfOrder flag confirms.
  EXPECT_TRUE(db.Close());
  EXPECT_EQ(state.recordSets, 0);
  EXPECT_EQ(state.connections, 0);
  EXPECT_FALSE(state.closedOutOfOrder);
}

TEST(ExternalDatabasePlug, TellsWhenTheConnectionCouldNotFinishItsWork) {
  FakeState state;
  DriverRegistry registry;
  registry.Register("Fake", std::make_shared<FakeDriver>(state));
  ExternalDatabase db(registry);
  ASSERT_TRUE(db.Open("Driver=Fake;DBQ=x", false, false));
  state.closeFails = true;
  // Close reports the driver's failure through its result but still drops the connection.
  EXPECT_FALSE(db.Close());
  EXPECT_FALSE(db.IsOpen()) << "closed all the same";
  EXPECT_EQ(state.connections, 0);
  EXPECT_TRUE(db.Close()) << "nothing was open";
}

// The driver's box shows what a driver tells only when the open allowed the driver its dialog;
// an open without it stays silent, and so does a unit that goes with its connection.
TEST(ExternalDatabasePlug, ADriverTellsWhyInItsBoxOnlyWhenItsDialogIsAllowed) {
  // Static, so the lambda below needs no capture to reach it.
  static std::vector<std::string> shown;
  shown.clear();
  // The box is set through a free function, so the test sets it back to nullptr at the end.
  SetDriverMessageBox([](const DriverMessage& message) { shown.push_back(message.title + ": " + message.text); });
  FakeState state;
  DriverRegistry registry;
  registry.Register("Fake", std::make_shared<FakeDriver>(state));
  {
    ExternalDatabase db(registry);
    // With showDialog false, the failing driver's message is dropped.
    EXPECT_FALSE(db.Open("Driver=Fake;DBQ=fail", false, false));
    EXPECT_EQ(shown, std::vector<std::string>{});
    EXPECT_FALSE(db.Open("Driver=Fake;DBQ=fail", false, true));
    EXPECT_EQ(shown, std::vector<std::string>{"Fake: could not open"});

    ASSERT_TRUE(db.Open("Driver=Fake;DBQ=x", false, false));
    state.closeFails = true;
    EXPECT_FALSE(db.Close());
    // Whether a failed Close shows its message depends on the dialog flag of the Open that made
    // the connection, not on the Close.
    EXPECT_EQ(shown.size(), 1u) << "opened without the dialog";

    ASSERT_TRUE(db.Open("Driver=Fake;DBQ=x", false, true));
    EXPECT_FALSE(db.Close());
    EXPECT_EQ(shown, (std::vector<std::string>{"Fake: could not open", "Fake: could not write"}));

    // A connection replaced by a new one tells why it could not finish, as a close does.
    ASSERT_TRUE(db.Open("Driver=Fake;DBQ=x", false, true));
    // closeFails is still true, so replacing the connection opened with the dialog shows its close
    // failure as the third message.
    ASSERT_TRUE(db.Open("Driver=Fake;DBQ=y", false, false));
    EXPECT_EQ(shown.size(), 3u);
    // This connection is opened with the dialog allowed, yet destroying the unit below closes it
    // without showing a message.
    ASSERT_TRUE(db.Open("Driver=Fake;DBQ=z", false, true));
  }
  EXPECT_EQ(shown.size(), 3u) << "nothing from a unit that is going";
  EXPECT_EQ(state.connections, 0);
  // Resets the box so that later tests push nothing into shown.
  SetDriverMessageBox(nullptr);
}

}  // namespace
}  // namespace platform
