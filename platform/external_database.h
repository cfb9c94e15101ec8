// The external-database unit: what the tool reached through ODBC, in process. The unit reads the
// connection text and hands it to the driver registered under its Driver name; the driver gives
// a connection, and the connection gives record sets, which the unit hands out as numbers.
//
// A driver plugs in by deriving from DatabaseDriver, DatabaseConnection and RecordSet and being
// registered in DriverRegistry::Global() (see external_database.cpp for the built-in ones).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/codec.h"
#include "platform/connection_text.h"

namespace platform {

enum class FieldType { Null, Integer, Real, Text, Binary };

// One field of a record. Only the member that belongs to the type is set; the others stay empty.
// A default FieldValue is an empty text: what ReadField gives for a field that is not there.
struct FieldValue {
  FieldType type = FieldType::Text;
  Text text;  // code page 936
  std::int64_t integer = 0;
  double real = 0.0;
  std::vector<std::uint8_t> binary;

  static FieldValue OfNull();
  static FieldValue OfInteger(std::int64_t value);
  static FieldValue OfReal(double value);
  static FieldValue OfText(Text value);
  static FieldValue OfBinary(std::vector<std::uint8_t> value);

  bool operator==(const FieldValue&) const = default;
};

// The records a statement gives, walked forward once. A new record set stands on its first
// record, or at its end when there is none. Implementations need not be thread-safe: the unit
// calls a connection and its record sets from one thread at a time.
class RecordSet {
 public:
  virtual ~RecordSet() = default;

  // True when there is no current record: the set is empty, walked past its last record, or a
  // record could not be read.
  virtual bool EndOfSet() const = 0;
  // True when the set ended at a record that could not be read (a damaged file, say): the records
  // walked until then are not all of the set's.
  virtual bool Failed() const { return false; }
  // Steps to the next record; nothing at the end.
  virtual void MoveNext() = 0;
  // The current record's value of the column with exactly that name (letter case included);
  // nullopt when there is no such column or no current record.
  virtual std::optional<FieldValue> Field(const Text& name) const = 0;
  // The same as Field, written into value, which keeps its memory for the next record; false, and
  // value as it was, when there is no such column or no current record.
  virtual bool FieldInto(const Text& name, FieldValue& value) const;
};

// What a driver tells the user when it cannot open its database or finish its work, in a box of
// its own: the unit shows it only when the open allowed the driver its dialog.
struct DriverMessage {
  Text title;
  Text text;  // empty: nothing to tell
};

// The box that shows a driver's message. The run time installs its message box; until one is
// installed nothing is shown. Any thread.
using DriverMessageBox = void (*)(const DriverMessage& message);
void SetDriverMessageBox(DriverMessageBox box);

// One open database. The unit destroys every record set of a connection before the connection.
class DatabaseConnection {
 public:
  virtual ~DatabaseConnection() = default;

  // The record set of a statement that returns rows; nullptr when the statement cannot run,
  // fails, or is not one that returns rows. SQL texts are code page 936.
  virtual std::unique_ptr<RecordSet> Query(const Text& sql) = 0;
  // Runs a statement to its end; false when it cannot run or fails.
  virtual bool Execute(const Text& sql) = 0;
  // Ends the connection's work: a driver that holds changes in memory writes them out here. False
  // when that fails, with what the user should be told in *message. The unit calls it once, after
  // closing the record sets and before destroying the connection.
  virtual bool Close(DriverMessage& /*message*/) { return true; }
};

class DatabaseDriver {
 public:
  virtual ~DatabaseDriver() = default;

  // Opens the database the connection text's attributes name; nullptr when that fails, with what
  // the user should be told in message (left empty when there is nothing to tell). Nothing
  // prompts. A driver may throw; the unit takes an exception as a failure.
  virtual std::unique_ptr<DatabaseConnection> Connect(const ConnectionText& attributes, bool readOnly,
                                                      DriverMessage& message) = 0;
};

// Drivers by name (letter case ignored, as ConnectionKeyEquals). Thread-safe.
class DriverRegistry {
 public:
  // The process's registry, holding the built-in drivers from its first use.
  static DriverRegistry& Global();

  // Registers a driver under a name, in place of one registered under that name before.
  void Register(const Text& name, std::shared_ptr<DatabaseDriver> driver);
  // The driver of that name, or nullptr.
  std::shared_ptr<DatabaseDriver> Find(std::string_view name) const;

 private:
  mutable std::mutex mutex_;
  std::vector<std::pair<Text, std::shared_ptr<DatabaseDriver>>> drivers_;
};

// One connection to an external database and its open record sets, known by handles > 0 that no
// other record set of this unit had before (they wrap round only after 2^31 - 1 queries). Every
// call may come from any thread: one mutex serializes them, so a driver call in progress finishes
// before another starts. Handle 0 and unknown handles are an empty record set. A record set whose
// driver throws is released at once; its handle stays known, as a failed set at its end, until it
// is closed.
class ExternalDatabase {
 public:
  // Uses DriverRegistry::Global().
  ExternalDatabase();
  // Uses the given registry, which must outlive the unit.
  explicit ExternalDatabase(const DriverRegistry& drivers);
  ~ExternalDatabase();
  ExternalDatabase(const ExternalDatabase&) = delete;
  ExternalDatabase& operator=(const ExternalDatabase&) = delete;

  // Opens the database of the connection text through the driver its Driver attribute names; once
  // that has succeeded, the connection held until then is closed. False for a malformed text, no
  // Driver, an unknown driver, or a driver that fails; the unit then keeps what it held. With
  // showDialog the driver has its own box: when it fails, now or at the close, it tells the user
  // why there. Nothing ever prompts.
  bool Open(const Text& connectionText, bool readOnly, bool showDialog);
  bool IsOpen() const;
  // Closes the record sets, then the connection. Nothing when closed. False when the connection
  // could not finish its work (a workbook that could not be written back, say).
  bool Close();

  // A record set's handle, or 0 when not open or the statement fails or returns no rows.
  std::int32_t Query(const Text& sql);
  bool EndOfSet(std::int32_t handle);
  // True when the set's walk ended at a record that could not be read, rather than after its last
  // record: what was walked is only part of the set. False for handle 0 and unknown handles.
  bool WalkFailed(std::int32_t handle);
  void MoveNext(std::int32_t handle);
  // The current record's value of the column with exactly that name; an empty text when there is
  // no such column or no current record.
  FieldValue ReadField(std::int32_t handle, const Text& name);
  // The same, written into value, which keeps its memory: a walk over many records reads its
  // fields without making new texts.
  void ReadField(std::int32_t handle, const Text& name, FieldValue& value);
  void CloseRecordSet(std::int32_t handle);

  // Runs a statement that returns no rows (rows it does return are passed over). False when not
  // open or the statement fails.
  bool Execute(const Text& sql);

 private:
  // Closes as Close; what the driver has to tell, when its open allowed it, goes into *message.
  bool CloseLocked(DriverMessage* message);
  RecordSet* FindLocked(std::int32_t handle);
  // Releases a record set that threw and keeps its handle as a failed set.
  void ReleaseFailedLocked(std::int32_t handle);

  const DriverRegistry& drivers_;
  mutable std::mutex mutex_;
  std::shared_ptr<DatabaseDriver> driver_;  // kept while its connection is open
  std::unique_ptr<DatabaseConnection> connection_;
  bool driverBox_ = false;  // the connection's open allowed the driver its box
  std::map<std::int32_t, std::unique_ptr<RecordSet>> recordSets_;  // nullptr: released after it threw
  std::int32_t nextHandle_ = 1;
};

}  // namespace platform
