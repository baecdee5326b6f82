/*
 * Turns registry handles into key views and keeps the hives behind them open. Resolve builds a
 * fresh view for a predefined handle, from hives that GetHive opens on first use, and looks up any
 * other handle among those Add gave out. hives_, open_ and predefined_ are guarded by mutex_.
 * Views share ownership of their hives, so a hive stays open while a view still refers to it.
 */
#include "KeyTable.h"

#include "FirstStart.h"
#include "vl/statefolder.h"

namespace vl::reg {

namespace {
constexpr ULONG_PTR kClassesRoot = 0x80000000u;
constexpr ULONG_PTR kCurrentUser = 0x80000001u;
constexpr ULONG_PTR kLocalMachine = 0x80000002u;
constexpr std::size_t kMaxKeyNameLength = 255;

ULONG_PTR Id(HKEY key) { return reinterpret_cast<ULONG_PTR>(key); }

std::string HiveFile(HiveKind kind) {
  return kind == HiveKind::User ? StateFolder() + "/registry-user.db" : MachineFolder() + "/registry-machine.db";
}
}  // namespace

bool IsPredefined(HKEY key) {
  auto id = Id(key);
  return id == kClassesRoot || id == kCurrentUser || id == kLocalMachine;
}

LONG SplitSubKey(const wchar_t* subKey, std::vector<std::wstring>* parts) {
  parts->clear();
  if (!subKey) return ERROR_SUCCESS;
  std::wstring_view rest(subKey);
  while (!rest.empty()) {
    auto slash = rest.find(L'\\');
    auto part = rest.substr(0, slash);
    if (part.empty()) return ERROR_BAD_PATHNAME;
    if (part.size() > kMaxKeyNameLength) return ERROR_INVALID_PARAMETER;
    parts->emplace_back(part);
    if (slash == std::wstring_view::npos) break;
    rest.remove_prefix(slash + 1);
  }
  return ERROR_SUCCESS;
}

// Pairs each layer's hive with its Generation, so a commit in one of them makes the next stamp
// differ.
Stamp StampOf(const KeyView& view) {
  Stamp stamp;
  for (const auto& layer : view.layers) stamp.emplace_back(layer.hive.get(), layer.hive->Generation());
  return stamp;
}

KeyTable& KeyTable::Instance() {
  static KeyTable* table = new KeyTable;  // never destroyed: keys may be closed from static destructors
  return *table;
}

LONG KeyTable::GetHive(HiveKind kind, std::shared_ptr<Hive>* hive) {
  const std::string file = HiveFile(kind);
  std::lock_guard lock(mutex_);
  auto& slot = hives_[kind == HiveKind::User ? 0 : 1];
  // The path is worked out on each call; when it has changed, the new hive takes the slot and
  // views of the old one keep that open.
  if (slot && slot->File() == file) {
    *hive = slot;
    return ERROR_SUCCESS;
  }
  auto folder = file.substr(0, file.find_last_of('/'));
  if (!EnsureFolder(folder)) return ERROR_PATH_NOT_FOUND;
  LONG err = ERROR_SUCCESS;
  auto opened = Hive::Open(file, kind == HiveKind::User ? SeedUserHive : SeedMachineHive, &err);
  // The slot isn't filled on failure, so the next call tries again.
  if (!opened) return err;
  slot = opened;
  *hive = slot;
  return ERROR_SUCCESS;
}

LONG KeyTable::ClassesRootView(KeyView* view) {
  view->merged = view->classesRoot = true;
  // User first: lookups and value writes in KeyOps start at the front layer. A hive without
  // Software\Classes adds none, so the view may end up empty.
  for (HiveKind kind : {HiveKind::User, HiveKind::Machine}) {
    std::shared_ptr<Hive> hive;
    if (GetHive(kind, &hive)) continue;  // one unreadable hive leaves the other's classes visible
    KeyId software = 0, classes = 0;
    if (hive->FindChild(kRootKey, L"Software", &software) == ERROR_SUCCESS &&
        hive->FindChild(software, L"Classes", &classes) == ERROR_SUCCESS)
      view->layers.push_back({hive, kind, classes});
  }
  return ERROR_SUCCESS;
}

// Needs a predefined key and mutex_ held. The index runs from 0 to 2: 0x80000002 - 0x80000000 = 2.
std::shared_ptr<KeyTable::Entry>& KeyTable::Predefined(HKEY key) { return predefined_[Id(key) - kClassesRoot]; }

LONG KeyTable::Resolve(HKEY key, KeyView* view) {
  *view = KeyView();
  if (!IsPredefined(key)) {
    auto e = Find(key);
    if (!e) return ERROR_INVALID_HANDLE;
    *view = e->view;
    return ERROR_SUCCESS;
  }
  LONG err = ERROR_SUCCESS;
  if (Id(key) == kClassesRoot) {
    err = ClassesRootView(view);
  } else {
    HiveKind kind = Id(key) == kCurrentUser ? HiveKind::User : HiveKind::Machine;
    std::shared_ptr<Hive> hive;
    err = GetHive(kind, &hive);
    if (!err) view->layers.push_back({hive, kind, kRootKey});
  }
  if (err) return err;
  // A predefined key keeps an entry for its enumeration snapshots; their stamps name the hives read.
  std::lock_guard lock(mutex_);
  auto& slot = Predefined(key);
  // Find returns null for a predefined key until this has run.
  if (!slot) slot = std::make_shared<Entry>();
  return ERROR_SUCCESS;
}

std::shared_ptr<KeyTable::Entry> KeyTable::Find(HKEY key) {
  std::lock_guard lock(mutex_);
  if (IsPredefined(key)) return Predefined(key);
  auto it = open_.find(Id(key));
  return it == open_.end() ? nullptr : it->second;
}

HKEY KeyTable::Add(KeyView view) {
  auto entry = std::make_shared<Entry>();
  entry->view = std::move(view);
  std::lock_guard lock(mutex_);
  ULONG_PTR id = next_;
  // next_ goes up with each key, so a closed handle isn't given to a later one.
  next_ += 4;
  open_.emplace(id, std::move(entry));
  return reinterpret_cast<HKEY>(id);
}

LONG KeyTable::Close(HKEY key) {
  if (IsPredefined(key)) return ERROR_SUCCESS;
  std::lock_guard lock(mutex_);
  return open_.erase(Id(key)) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

void KeyTable::CloseAll() {
  std::lock_guard lock(mutex_);
  // A view copied out by Resolve still holds its hive, which closes when the last holder lets go.
  open_.clear();
  for (auto& p : predefined_) p.reset();
  for (auto& h : hives_) h.reset();
}

}  // namespace vl::reg
