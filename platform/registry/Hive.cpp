/*
 * Stores a registry tree in SQLite tables: keys rows point to their parent's id, vals rows to
 * their key. Open builds a Hive and runs Setup, which makes the tables and seeds a new file. Reads
 * and writes lock mutex_, fetch a cached statement through Prepare, run it with a Query and turn
 * SQLite's result into a Windows code with Error. Changes pass through Write, where nested calls
 * become part of the outermost transaction. Names are matched by their lowercase copy in lname,
 * while name keeps the spelling first written.
 */
#include "Hive.h"

#include <chrono>
#include <thread>

#include "RegText.h"

namespace vl::reg {

namespace {

constexpr int kBusyTimeoutMs = 30000;
// Setup and Write start a timed-out lock attempt again until this has passed. An attempt begun at
// 119 seconds can still wait its 30, so a caller may be held for about 150.
constexpr auto kLockDeadline = std::chrono::seconds(120);

std::int64_t FileTimeNow() {
  using namespace std::chrono;
  auto ns = duration_cast<nanoseconds>(system_clock::now().time_since_epoch()).count();
  return ns / 100 + 116444736000000000LL;
}

// Binds and steps one cached statement; resets it when done so the next use starts clean.
class Query {
 public:
  explicit Query(sqlite3_stmt* s) : s_(s) {}
  ~Query() {
    if (s_) {
      sqlite3_reset(s_);
      sqlite3_clear_bindings(s_);
    }
  }
  bool ok() const { return s_ != nullptr; }
  Query& Int(int i, std::int64_t v) {
    sqlite3_bind_int64(s_, i, v);
    return *this;
  }
  Query& Text(int i, std::wstring_view v) {
    auto u = Utf8(v);
    // SQLITE_TRANSIENT makes SQLite copy the bytes, since u is gone when this returns.
    sqlite3_bind_text(s_, i, u.data(), static_cast<int>(u.size()), SQLITE_TRANSIENT);
    return *this;
  }
  Query& Blob(int i, const BYTE* data, std::size_t size) {
    static const BYTE kEmpty = 0;  // a null pointer would bind SQL NULL, not an empty value
    sqlite3_bind_blob64(s_, i, size ? data : &kEmpty, size, SQLITE_TRANSIENT);
    return *this;
  }
  int Step() { return sqlite3_step(s_); }
  std::int64_t ColInt(int c) const { return sqlite3_column_int64(s_, c); }
  std::wstring ColText(int c) const {
    auto p = reinterpret_cast<const char*>(sqlite3_column_text(s_, c));
    return p ? Wide(std::string_view(p, sqlite3_column_bytes(s_, c))) : std::wstring();
  }
  std::vector<BYTE> ColBlob(int c) const {
    auto p = static_cast<const BYTE*>(sqlite3_column_blob(s_, c));
    auto n = sqlite3_column_bytes(s_, c);
    // SQLite gives null for a zero-length blob as well as for NULL, so an empty value comes back
    // as an empty vector.
    return p ? std::vector<BYTE>(p, p + n) : std::vector<BYTE>();
  }

 private:
  sqlite3_stmt* s_;
};

// Run at each open, so each statement does nothing when its result is already there. The two
// unique indexes are what the ON CONFLICT clauses in CreateChild and SetValue need. The root is id
// 1 with a NULL parent, so FindChild can't return it.
const char* const kSchema =
    "CREATE TABLE IF NOT EXISTS meta(name TEXT PRIMARY KEY, value TEXT);"
    "CREATE TABLE IF NOT EXISTS keys(id INTEGER PRIMARY KEY, parent INTEGER, name TEXT NOT NULL,"
    " lname TEXT NOT NULL, class TEXT NOT NULL DEFAULT '', mtime INTEGER NOT NULL DEFAULT 0);"
    "CREATE UNIQUE INDEX IF NOT EXISTS keys_child ON keys(parent, lname);"
    "CREATE TABLE IF NOT EXISTS vals(id INTEGER PRIMARY KEY, key INTEGER NOT NULL, name TEXT NOT NULL,"
    " lname TEXT NOT NULL, type INTEGER NOT NULL, data BLOB NOT NULL);"
    "CREATE UNIQUE INDEX IF NOT EXISTS vals_name ON vals(key, lname);"
    "INSERT OR IGNORE INTO keys(id, parent, name, lname) VALUES(1, NULL, '', '');";

}  // namespace

std::shared_ptr<Hive> Hive::Open(const std::string& file, const SeedFn& seed, LONG* error) {
  std::shared_ptr<Hive> hive(new Hive(file));
  LONG rc = hive->Setup(seed);
  if (error) *error = rc;
  return rc == ERROR_SUCCESS ? hive : nullptr;
}

Hive::~Hive() {
  for (auto& [sql, stmt] : statements_) sqlite3_finalize(stmt);
  if (db_) sqlite3_close_v2(db_);
}

LONG Hive::Error(int rc) const {
  // Extended codes hold the primary code in the low byte: SQLITE_BUSY_SNAPSHOT, 517, gives 5,
  // SQLITE_BUSY, and so ERROR_TIMEOUT, the code on which Setup and Write try again. A row and the
  // end of rows both count as success, so a caller that must tell them apart looks at rc first.
  switch (rc & 0xff) {
    case SQLITE_OK:
    case SQLITE_DONE:
    case SQLITE_ROW:
      return ERROR_SUCCESS;
    case SQLITE_READONLY:
    case SQLITE_PERM:
    case SQLITE_AUTH:
      return ERROR_ACCESS_DENIED;
    case SQLITE_CANTOPEN:
      return ERROR_CANTOPEN;
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
      return ERROR_REGISTRY_CORRUPT;
    case SQLITE_FULL:
      return ERROR_DISK_FULL;
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
      return ERROR_TIMEOUT;
    case SQLITE_NOMEM:
      return ERROR_OUTOFMEMORY;
    default:
      return ERROR_REGISTRY_IO_FAILED;
  }
}

LONG Hive::Exec(const char* sql) { return Error(sqlite3_exec(db_, sql, nullptr, nullptr, nullptr)); }

// The cache is keyed by the address of the text, so sql must be a literal or otherwise outlive the
// hive unchanged. One address yields one shared statement, so two live Query objects must not use
// it at once; the inner blocks in the methods below end a Query before the next step.
sqlite3_stmt* Hive::Prepare(const char* sql) {
  auto it = statements_.find(sql);
  if (it != statements_.end()) return it->second;
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr) != SQLITE_OK) return nullptr;
  statements_.emplace(sql, stmt);
  return stmt;
}

LONG Hive::Setup(const SeedFn& seed) {
  int rc =
      sqlite3_open_v2(file_.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
  if (rc != SQLITE_OK) {
    // SQLite can hand back a connection even when opening fails; it has to be closed before the
    // read-only attempt reuses db_.
    if (db_) sqlite3_close_v2(db_);
    db_ = nullptr;
    rc = sqlite3_open_v2(file_.c_str(), &db_, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) return ERROR_CANTOPEN;
  }
  sqlite3_extended_result_codes(db_, 1);
  sqlite3_busy_timeout(db_, kBusyTimeoutMs);
  // Switching to WAL takes a brief exclusive lock; another process opening at the same moment may hold it.
  auto deadline = std::chrono::steady_clock::now() + kLockDeadline;
  LONG err;
  while ((err = Exec("PRAGMA journal_mode=WAL")) == ERROR_TIMEOUT && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  if (err == ERROR_REGISTRY_CORRUPT) return err;
  Exec("PRAGMA synchronous=NORMAL");
  // Tables, seed and the created row are one transaction. A second process opening the same new
  // file waits in BEGIN IMMEDIATE, then finds the row and doesn't seed again; a process killed
  // halfway leaves no row, so the next open starts over.
  err = Write([&]() -> LONG {
    if (LONG e = Exec(kSchema)) return e;
    Query q(Prepare("SELECT value FROM meta WHERE name='created'"));
    if (!q.ok()) return ERROR_REGISTRY_CORRUPT;
    if (q.Step() == SQLITE_ROW) return ERROR_SUCCESS;
    if (seed) seed(*this);
    return Exec("INSERT INTO meta(name, value) VALUES('created', datetime('now'))");
  });
  if (err == ERROR_ACCESS_DENIED) {
    // A hive we may only read: usable when its tables are there.
    Query q(Prepare("SELECT 1 FROM keys WHERE id=1"));
    return q.ok() && q.Step() == SQLITE_ROW ? ERROR_SUCCESS : ERROR_CANTOPEN;
  }
  return err;
}

LONG Hive::Write(const std::function<LONG()>& body) {
  std::lock_guard lock(mutex_);
  // A nested call runs in the transaction already open. Its error doesn't roll back by itself; the
  // outer body must return it for that to happen.
  if (writeDepth_ > 0) return body();
  auto deadline = std::chrono::steady_clock::now() + kLockDeadline;
  LONG err;
  // IMMEDIATE takes the write lock at the start, so what body reads can't be changed by another
  // process before it writes.
  while ((err = Exec("BEGIN IMMEDIATE")) == ERROR_TIMEOUT && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  if (err) return err;
  ++writeDepth_;
  err = body();
  --writeDepth_;
  if (err == ERROR_SUCCESS) err = Exec("COMMIT");
  // Also reached when COMMIT fails, which can leave the transaction open and would make the next
  // BEGIN fail.
  if (err != ERROR_SUCCESS) Exec("ROLLBACK");
  ++localCommits_;
  return err;
}

// data_version moves when another connection commits, not for this one's own commits, which
// localCommits_ covers. Version 3 with 5 local writes gives 3 * 4294967296 + 5 = 12884901893.
// Compare results for equality only.
std::uint64_t Hive::Generation() {
  std::lock_guard lock(mutex_);
  Query q(Prepare("PRAGMA data_version"));
  std::uint64_t version = q.ok() && q.Step() == SQLITE_ROW ? static_cast<std::uint64_t>(q.ColInt(0)) : 0;
  return (version << 32) ^ localCommits_;
}

// parent is taken by value, so child may point to the same variable, as OpenPath does when it
// walks down. Without a match *child keeps its old value.
LONG Hive::FindChild(KeyId parent, std::wstring_view name, KeyId* child) {
  std::lock_guard lock(mutex_);
  Query q(Prepare("SELECT id FROM keys WHERE parent=?1 AND lname=?2"));
  if (!q.ok()) return ERROR_REGISTRY_CORRUPT;
  int rc = q.Int(1, parent).Text(2, Lower(name)).Step();
  if (rc == SQLITE_ROW) {
    *child = q.ColInt(0);
    return ERROR_SUCCESS;
  }
  return rc == SQLITE_DONE ? ERROR_FILE_NOT_FOUND : Error(rc);
}

LONG Hive::GetValue(KeyId key, std::wstring_view name, StoredValue* out) {
  std::lock_guard lock(mutex_);
  Query q(Prepare("SELECT name, type, data FROM vals WHERE key=?1 AND lname=?2"));
  if (!q.ok()) return ERROR_REGISTRY_CORRUPT;
  int rc = q.Int(1, key).Text(2, Lower(name)).Step();
  if (rc != SQLITE_ROW) return rc == SQLITE_DONE ? ERROR_FILE_NOT_FOUND : Error(rc);
  out->name = q.ColText(0);
  out->type = static_cast<DWORD>(q.ColInt(1));
  out->data = q.ColBlob(2);
  return ERROR_SUCCESS;
}

LONG Hive::Children(KeyId key, std::vector<KeyEntry>* out) {
  std::lock_guard lock(mutex_);
  out->clear();
  Query q(Prepare("SELECT name, class, mtime FROM keys WHERE parent=?1 ORDER BY lname"));
  if (!q.ok()) return ERROR_REGISTRY_CORRUPT;
  q.Int(1, key);
  int rc;
  while ((rc = q.Step()) == SQLITE_ROW) out->push_back({q.ColText(0), q.ColText(1), q.ColInt(2)});
  return Error(rc);
}

LONG Hive::Values(KeyId key, std::vector<StoredValue>* out) {
  std::lock_guard lock(mutex_);
  out->clear();
  // An overwritten value keeps its row and id, and with that its place in this order.
  Query q(Prepare("SELECT name, type, data FROM vals WHERE key=?1 ORDER BY id"));
  if (!q.ok()) return ERROR_REGISTRY_CORRUPT;
  q.Int(1, key);
  int rc;
  while ((rc = q.Step()) == SQLITE_ROW) out->push_back({q.ColText(0), static_cast<DWORD>(q.ColInt(1)), q.ColBlob(2)});
  return Error(rc);
}

LONG Hive::GetKey(KeyId key, KeyEntry* out) {
  std::lock_guard lock(mutex_);
  Query q(Prepare("SELECT name, class, mtime FROM keys WHERE id=?1"));
  if (!q.ok()) return ERROR_REGISTRY_CORRUPT;
  int rc = q.Int(1, key).Step();
  if (rc != SQLITE_ROW) return rc == SQLITE_DONE ? ERROR_KEY_DELETED : Error(rc);
  if (out) *out = {q.ColText(0), q.ColText(1), q.ColInt(2)};
  return ERROR_SUCCESS;
}

LONG Hive::HasChildren(KeyId key, bool* any) {
  std::lock_guard lock(mutex_);
  Query q(Prepare("SELECT 1 FROM keys WHERE parent=?1 LIMIT 1"));
  if (!q.ok()) return ERROR_REGISTRY_CORRUPT;
  int rc = q.Int(1, key).Step();
  *any = rc == SQLITE_ROW;
  return Error(rc);
}

LONG Hive::RequireKey(KeyId key) { return GetKey(key, nullptr); }

// Relies on the caller's Write for the lock and the transaction. An id with no row updates nothing
// and still succeeds.
LONG Hive::Touch(KeyId key) {
  Query q(Prepare("UPDATE keys SET mtime=?2 WHERE id=?1"));
  if (!q.ok()) return ERROR_REGISTRY_CORRUPT;
  return Error(q.Int(1, key).Int(2, FileTimeNow()).Step());
}

LONG Hive::CreateChild(KeyId parent, std::wstring_view name, std::wstring_view keyClass, KeyId* child, bool* created) {
  return Write([&]() -> LONG {
    // The tables have no foreign keys, so without this check a child could be added below a
    // deleted parent.
    if (LONG e = RequireKey(parent)) return e;
    {
      Query q(
          Prepare("INSERT INTO keys(parent, name, lname, class, mtime) VALUES(?1, ?2, ?3, ?4, ?5)"
                  " ON CONFLICT(parent, lname) DO NOTHING"));
      if (!q.ok()) return ERROR_REGISTRY_CORRUPT;
      if (LONG e =
              Error(q.Int(1, parent).Text(2, name).Text(3, Lower(name)).Text(4, keyClass).Int(5, FileTimeNow()).Step()))
        return e;
    }
    *created = sqlite3_changes(db_) > 0;
    // The count is read before Touch, whose own UPDATE would replace it. It is 0 when the name
    // existed; then the stored class and both keys' times stay as they were.
    if (*created)
      if (LONG e = Touch(parent)) return e;
    return FindChild(parent, name, child);
  });
}

LONG Hive::SetValue(KeyId key, std::wstring_view name, DWORD type, const BYTE* data, std::size_t size) {
  return Write([&]() -> LONG {
    if (LONG e = RequireKey(key)) return e;
    {
      // The conflict branch leaves name alone: writing acp over ACP changes type and data but
      // keeps the spelling ACP.
      Query q(
          Prepare("INSERT INTO vals(key, name, lname, type, data) VALUES(?1, ?2, ?3, ?4, ?5)"
                  " ON CONFLICT(key, lname) DO UPDATE SET type=excluded.type, data=excluded.data"));
      if (!q.ok()) return ERROR_REGISTRY_CORRUPT;
      if (LONG e = Error(q.Int(1, key).Text(2, name).Text(3, Lower(name)).Int(4, type).Blob(5, data, size).Step()))
        return e;
    }
    return Touch(key);
  });
}

LONG Hive::DeleteValue(KeyId key, std::wstring_view name) {
  return Write([&]() -> LONG {
    {
      Query q(Prepare("DELETE FROM vals WHERE key=?1 AND lname=?2"));
      if (!q.ok()) return ERROR_REGISTRY_CORRUPT;
      if (LONG e = Error(q.Int(1, key).Text(2, Lower(name)).Step())) return e;
    }
    if (sqlite3_changes(db_) == 0) return ERROR_FILE_NOT_FOUND;
    return Touch(key);
  });
}

LONG Hive::DeleteKey(KeyId key) {
  if (key == kRootKey) return ERROR_ACCESS_DENIED;
  return Write([&]() -> LONG {
    KeyId parent = 0;
    {
      // Read now, because the row that names the parent is about to go.
      Query q(Prepare("SELECT parent FROM keys WHERE id=?1"));
      if (!q.ok()) return ERROR_REGISTRY_CORRUPT;
      int rc = q.Int(1, key).Step();
      if (rc != SQLITE_ROW) return rc == SQLITE_DONE ? ERROR_KEY_DELETED : Error(rc);
      parent = q.ColInt(0);
    }
    {
      // t starts with the key and adds its descendants. Values go first, as the subtree can only
      // be traced while its keys rows exist.
      Query q(
          Prepare("WITH RECURSIVE t(id) AS (SELECT ?1 UNION ALL SELECT k.id FROM keys k JOIN t ON k.parent=t.id)"
                  " DELETE FROM vals WHERE key IN (SELECT id FROM t)"));
      if (!q.ok()) return ERROR_REGISTRY_CORRUPT;
      if (LONG e = Error(q.Int(1, key).Step())) return e;
    }
    {
      Query q(
          Prepare("WITH RECURSIVE t(id) AS (SELECT ?1 UNION ALL SELECT k.id FROM keys k JOIN t ON k.parent=t.id)"
                  " DELETE FROM keys WHERE id IN (SELECT id FROM t)"));
      if (!q.ok()) return ERROR_REGISTRY_CORRUPT;
      if (LONG e = Error(q.Int(1, key).Step())) return e;
    }
    return Touch(parent);
  });
}

LONG Hive::ClearKey(KeyId key) {
  return Write([&]() -> LONG {
    if (LONG e = RequireKey(key)) return e;
    std::vector<KeyId> children;
    {
      // The ids are collected first so that no SELECT on keys is still running while DeleteKey
      // removes rows from it.
      Query q(Prepare("SELECT id FROM keys WHERE parent=?1"));
      if (!q.ok()) return ERROR_REGISTRY_CORRUPT;
      q.Int(1, key);
      while (q.Step() == SQLITE_ROW) children.push_back(q.ColInt(0));
    }
    for (KeyId child : children)
      if (LONG e = DeleteKey(child)) return e;
    Query q(Prepare("DELETE FROM vals WHERE key=?1"));
    if (!q.ok()) return ERROR_REGISTRY_CORRUPT;
    if (LONG e = Error(q.Int(1, key).Step())) return e;
    return Touch(key);
  });
}

}  // namespace vl::reg
