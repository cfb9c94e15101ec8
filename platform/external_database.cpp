/*
 * Implements the external-database unit: the FieldValue factories, the process-wide driver message
 * box, the driver registry, and ExternalDatabase, which serializes every call behind one mutex.
 * Open reads the connection text, finds the driver by its Driver name and connects under the lock,
 * replacing the held connection only on success. Query stores each record set in a map under a
 * fresh handle, which the walk and field calls then look up. CloseLocked destroys the record sets
 * before closing the connection. Driver messages are gathered under the lock and shown only after
 * it is released.
 */
#include "platform/external_database.h"

#include <atomic>
#include <exception>
#include <limits>
#include <utility>

#include "platform/access_driver.h"
#include "platform/excel_driver.h"

namespace platform {

// Each factory sets the type and only its own member; the rest keep their defaults: an empty text,
// 0 and no bytes.
FieldValue FieldValue::OfNull() {
  FieldValue value;
  value.type = FieldType::Null;
  return value;
}

FieldValue FieldValue::OfInteger(std::int64_t integer) {
  FieldValue value;
  value.type = FieldType::Integer;
  value.integer = integer;
  return value;
}

FieldValue FieldValue::OfReal(double real) {
  FieldValue value;
  value.type = FieldType::Real;
  value.real = real;
  return value;
}

FieldValue FieldValue::OfText(Text text) {
  FieldValue value;
  value.type = FieldType::Text;
  value.text = std::move(text);
  return value;
}

FieldValue FieldValue::OfBinary(std::vector<std::uint8_t> binary) {
  FieldValue value;
  value.type = FieldType::Binary;
  value.binary = std::move(binary);
  return value;
}

namespace {

// Atomic so that SetDriverMessageBox and ShowDriverMessage may run on different threads. While it
// is nullptr, no message is shown.
std::atomic<DriverMessageBox> g_driverMessageBox{nullptr};

void ShowDriverMessage(const DriverMessage& message) {
  // An empty text means there is nothing to tell, so no box appears even when a title is set.
  if (message.text.empty()) return;
  if (const DriverMessageBox box = g_driverMessageBox.load()) box(message);
}

}  // namespace

void SetDriverMessageBox(DriverMessageBox box) { g_driverMessageBox.store(box); }

DriverRegistry& DriverRegistry::Global() {
  // A function-local static is initialized once, even when several threads make the first call, so
  // the built-in drivers are registered exactly once.
  static DriverRegistry* const registry = [] {
    auto* built = new DriverRegistry;  // never destroyed: units may outlive static destruction
    built->Register(Text(kAccessDriverName), std::make_shared<AccessDriver>());
    built->Register(Text(kExcelDriverName), std::make_shared<ExcelDriver>());
    return built;
  }();
  return *registry;
}

void DriverRegistry::Register(const Text& name, std::shared_ptr<DatabaseDriver> driver) {
  const std::lock_guard lock(mutex_);
  // Names are compared as ConnectionKeyEquals does. Registering "MICROSOFT EXCEL DRIVER (*.XLS)"
  // therefore replaces the Excel entry, keeping its first spelling and place.
  for (auto& [registered, existing] : drivers_) {
    if (ConnectionKeyEquals(registered, name)) {
      existing = std::move(driver);
      return;
    }
  }
  drivers_.emplace_back(name, std::move(driver));
}

std::shared_ptr<DatabaseDriver> DriverRegistry::Find(std::string_view name) const {
  const std::lock_guard lock(mutex_);
  for (const auto& [registered, driver] : drivers_) {
    if (ConnectionKeyEquals(registered, name)) return driver;
  }
  return nullptr;
}

ExternalDatabase::ExternalDatabase() : ExternalDatabase(DriverRegistry::Global()) {}

ExternalDatabase::ExternalDatabase(const DriverRegistry& drivers) : drivers_(drivers) {}

// A unit that goes with its connection still open closes it without a box: nobody is there to see it.
ExternalDatabase::~ExternalDatabase() {
  const std::lock_guard lock(mutex_);
  CloseLocked(nullptr);
}

// Every driver call below is wrapped: a driver that throws fails the call, and a record set that
// throws is released, so that a caller walking it sees its end rather than walking forever, and
// learns from WalkFailed that the end came from an error.

// A driver's box is shown once the unit's lock is let go: the box waits for the user, and calls
// of other threads need not wait with it.

bool ExternalDatabase::Open(const Text& connectionText, bool readOnly, bool showDialog) {
  // These early failures happen before the lock is taken and leave the held connection as it was.
  const std::optional<ConnectionText> attributes = ParseConnectionText(connectionText);
  if (!attributes) return false;
  const ConnectionAttribute* driverName = attributes->Find("Driver");
  if (!driverName) return false;
  std::shared_ptr<DatabaseDriver> driver = drivers_.Find(driverName->value);
  if (!driver) return false;
  DriverMessage failure;
  DriverMessage previous;
  bool opened = false;
  {
    const std::lock_guard lock(mutex_);
    std::unique_ptr<DatabaseConnection> fresh;
    try {
      // Connect runs under the lock, so no other call reaches the old connection while the new one
      // is made.
      fresh = driver->Connect(*attributes, readOnly, failure);
    } catch (const std::exception&) {
      fresh.reset();
    }
    opened = fresh != nullptr;
    if (opened) {
      // The connection held until now is closed only once the new one has been made.
      CloseLocked(&previous);
      connection_ = std::move(fresh);
      driver_ = std::move(driver);
      driverBox_ = showDialog;
    }
  }
  ShowDriverMessage(previous);
  // The failure box depends on this open's showDialog, whereas the box for previous was decided by
  // the old connection's flag.
  if (!opened && showDialog) ShowDriverMessage(failure);
  return opened;
}

bool ExternalDatabase::IsOpen() const {
  const std::lock_guard lock(mutex_);
  return connection_ != nullptr;
}

bool ExternalDatabase::Close() {
  DriverMessage message;
  bool closed;
  {
    const std::lock_guard lock(mutex_);
    closed = CloseLocked(&message);
  }
  ShowDriverMessage(message);
  return closed;
}

bool ExternalDatabase::CloseLocked(DriverMessage* message) {
  // Record sets go first, because the connection must outlive every one of them.
  recordSets_.clear();
  bool closed = true;
  DriverMessage told;
  if (connection_) {
    try {
      closed = connection_->Close(told);
    } catch (const std::exception&) {
      closed = false;
    }
  }
  // When the close succeeds, or no box was allowed, or the caller asks for nothing (the
  // destructor), told is dropped.
  if (!closed && driverBox_ && message) *message = std::move(told);
  // The connection is dropped even when its close failed: the unit is then closed and reports
  // false.
  connection_.reset();
  driver_.reset();
  driverBox_ = false;
  return closed;
}

std::int32_t ExternalDatabase::Query(const Text& sql) {
  const std::lock_guard lock(mutex_);
  if (!connection_) return 0;
  std::unique_ptr<RecordSet> recordSet;
  try {
    recordSet = connection_->Query(sql);
  } catch (const std::exception&) {
    return 0;
  }
  if (!recordSet) return 0;

  constexpr std::int32_t kLast = std::numeric_limits<std::int32_t>::max();
  // Example: with nextHandle_ at kLast and kLast still in use, the search wraps to 1, then 2,
  // until it finds a free handle. nextHandle_ then becomes the next value after it.
  std::int32_t handle = nextHandle_;
  while (recordSets_.contains(handle)) handle = handle == kLast ? 1 : handle + 1;  // only after wrapping round
  nextHandle_ = handle == kLast ? 1 : handle + 1;
  recordSets_.emplace(handle, std::move(recordSet));
  return handle;
}

RecordSet* ExternalDatabase::FindLocked(std::int32_t handle) {
  const auto it = recordSets_.find(handle);
  return it == recordSets_.end() ? nullptr : it->second.get();
}

// Callers pass a handle already in the map, so operator[] inserts nothing. The entry stays,
// holding nullptr.
void ExternalDatabase::ReleaseFailedLocked(std::int32_t handle) { recordSets_[handle].reset(); }

bool ExternalDatabase::EndOfSet(std::int32_t handle) {
  const std::lock_guard lock(mutex_);
  RecordSet* recordSet = FindLocked(handle);
  // Unknown and released handles both come back as nullptr here, so both read as at their end.
  if (!recordSet) return true;
  try {
    return recordSet->EndOfSet();
  } catch (const std::exception&) {
    ReleaseFailedLocked(handle);
    return true;
  }
}

bool ExternalDatabase::WalkFailed(std::int32_t handle) {
  const std::lock_guard lock(mutex_);
  const auto it = recordSets_.find(handle);
  if (it == recordSets_.end()) return false;
  // A nullptr entry is a set released after it threw.
  if (!it->second) return true;
  try {
    return it->second->Failed();
  } catch (const std::exception&) {
    ReleaseFailedLocked(handle);
    return true;
  }
}

void ExternalDatabase::MoveNext(std::int32_t handle) {
  const std::lock_guard lock(mutex_);
  RecordSet* recordSet = FindLocked(handle);
  if (!recordSet) return;
  try {
    recordSet->MoveNext();
  } catch (const std::exception&) {
    ReleaseFailedLocked(handle);
  }
}

bool RecordSet::FieldInto(const Text& name, FieldValue& value) const {
  std::optional<FieldValue> field = Field(name);
  if (!field) return false;
  value = std::move(*field);
  return true;
}

void ExternalDatabase::ReadField(std::int32_t handle, const Text& name, FieldValue& value) {
  const std::lock_guard lock(mutex_);
  RecordSet* recordSet = FindLocked(handle);
  try {
    // When FieldInto returns false, it leaves value untouched, so control falls through to the
    // reset below.
    if (recordSet != nullptr && recordSet->FieldInto(name, value)) return;
  } catch (const std::exception&) {
    ReleaseFailedLocked(handle);
  }
  // Reached for an unknown or released handle, a missing column, no current record, or a throw:
  // value becomes an empty text.
  value = FieldValue();
}

FieldValue ExternalDatabase::ReadField(std::int32_t handle, const Text& name) {
  const std::lock_guard lock(mutex_);
  RecordSet* recordSet = FindLocked(handle);
  if (!recordSet) return FieldValue();
  try {
    return recordSet->Field(name).value_or(FieldValue());
  } catch (const std::exception&) {
    ReleaseFailedLocked(handle);
    return FieldValue();
  }
}

void ExternalDatabase::CloseRecordSet(std::int32_t handle) {
  const std::lock_guard lock(mutex_);
  // Erasing frees the handle, which Query may reuse only after the counter wraps.
  recordSets_.erase(handle);
}

bool ExternalDatabase::Execute(const Text& sql) {
  const std::lock_guard lock(mutex_);
  if (!connection_) return false;
  try {
    return connection_->Execute(sql);
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace platform
