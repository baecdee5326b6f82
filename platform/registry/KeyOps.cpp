/*
 * Carries out registry operations on a KeyView, a list of layers that each pair a hive with a key
 * id, the user's before the machine's in a merged view. OpenPath and CreatePath turn a path into a
 * new view, and the other functions work on the view they get. Reads combine the layers or stop at
 * the first hit; writing a value touches just the first layer, while removal goes through them
 * all. Each hive write is its own transaction, so layers change one after another.
 */
#include "KeyOps.h"

#include <algorithm>
#include <unordered_set>

#include "RegText.h"

namespace vl::reg {

// Walks the path in each layer separately and drops a layer that lacks a part, so the result can
// have fewer layers than from. Another error is returned only when no layer has the whole path.
// out must not be the same object as from, because its layers are cleared before from's are read.
LONG OpenPath(const KeyView& from, const std::vector<std::wstring>& parts, KeyView* out) {
  *out = from;
  out->classesRoot = from.classesRoot && parts.empty();
  out->layers.clear();
  LONG firstError = ERROR_FILE_NOT_FOUND;
  for (const Layer& layer : from.layers) {
    KeyId id = layer.id;
    LONG err = ERROR_SUCCESS;
    for (const auto& part : parts)
      if ((err = layer.hive->FindChild(id, part, &id))) break;
    if (!err) out->layers.push_back({layer.hive, layer.kind, id});
    else if (err != ERROR_FILE_NOT_FOUND) firstError = err;
  }
  return out->layers.empty() ? firstError : ERROR_SUCCESS;
}

// The layer a new child of these layers goes to (see KeyOps.h).
static const Layer* CreationLayer(const KeyView& at) {
  if (!at.merged) return at.layers.empty() ? nullptr : &at.layers.front();
  for (const Layer& layer : at.layers)
    if (layer.kind == HiveKind::Machine) return &layer;
  return at.layers.empty() ? nullptr : &at.layers.front();
}

// HKEY_CLASSES_ROOT needs the machine's Software\Classes before anything can be created through it.
static LONG EnsureMachineClasses(KeyView* at) {
  for (const Layer& layer : at->layers)
    if (layer.kind == HiveKind::Machine) return ERROR_SUCCESS;
  std::shared_ptr<Hive> hive;
  if (LONG e = KeyTable::Instance().GetHive(HiveKind::Machine, &hive)) return e;
  KeyId software = 0, classes = 0;
  bool created = false;
  if (LONG e = hive->CreateChild(kRootKey, L"Software", L"", &software, &created)) return e;
  if (LONG e = hive->CreateChild(software, L"Classes", L"", &classes, &created)) return e;
  // Added at the back so the user's layer, if there is one, stays first.
  at->layers.push_back({hive, HiveKind::Machine, classes});
  return ERROR_SUCCESS;
}

// Opens or creates one part at a time. *created tells about the last part: an existing part sets
// it back to false, and with no parts it stays false. A new part lives in one layer, so later
// parts are created in that same hive.
LONG CreatePath(const KeyView& from, const std::vector<std::wstring>& parts, std::wstring_view keyClass, KeyView* out,
                bool* created) {
  KeyView at = from;
  *created = false;
  if (at.classesRoot && !parts.empty())
    if (LONG e = EnsureMachineClasses(&at)) return e;
  for (const auto& part : parts) {
    KeyView next;
    LONG err = OpenPath(at, {part}, &next);
    if (err == ERROR_FILE_NOT_FOUND) {
      const Layer* target = CreationLayer(at);
      if (!target) return ERROR_FILE_NOT_FOUND;
      KeyId id = 0;
      if ((err = target->hive->CreateChild(target->id, part, keyClass, &id, created))) return err;
      next = at;
      next.layers = {{target->hive, target->kind, id}};
    } else if (err) {
      return err;
    } else {
      *created = false;
    }
    next.classesRoot = false;
    at = std::move(next);
  }
  *out = std::move(at);
  return ERROR_SUCCESS;
}

LONG FindValue(const KeyView& key, std::wstring_view name, StoredValue* out) {
  for (const Layer& layer : key.layers) {
    LONG err = layer.hive->GetValue(layer.id, name, out);
    // Success ends the search too, and an error isn't hidden by a value from a later layer.
    if (err != ERROR_FILE_NOT_FOUND) return err;
  }
  return ERROR_FILE_NOT_FOUND;
}

LONG WriteValue(const KeyView& key, std::wstring_view name, DWORD type, const BYTE* data, std::size_t size) {
  if (key.layers.empty()) return ERROR_KEY_DELETED;
  const Layer& target = key.layers.front();  // the user's layer when the key exists there
  return target.hive->SetValue(target.id, name, type, data, size);
}

LONG RemoveValue(const KeyView& key, std::wstring_view name) {
  LONG result = ERROR_FILE_NOT_FOUND;
  for (const Layer& layer : key.layers) {
    LONG err = layer.hive->DeleteValue(layer.id, name);
    if (err == ERROR_FILE_NOT_FOUND) continue;
    if (err) return err;
    result = ERROR_SUCCESS;
  }
  // Success when at least one layer had the value.
  return result;
}

LONG ListChildren(const KeyView& key, std::vector<KeyEntry>* out) {
  out->clear();
  std::vector<KeyEntry> layerKeys;
  for (const Layer& layer : key.layers) {
    if (LONG e = layer.hive->Children(layer.id, &layerKeys)) return e;
    if (out->empty()) {
      *out = std::move(layerKeys);
      continue;
    }
    // Both lists are in name order: merge them, keeping the earlier layer's entry for a shared name.
    std::vector<KeyEntry> merged;
    merged.reserve(out->size() + layerKeys.size());
    std::size_t i = 0, j = 0;
    while (i < out->size() || j < layerKeys.size()) {
      if (j == layerKeys.size()) {
        merged.push_back(std::move((*out)[i++]));
        continue;
      }
      if (i == out->size()) {
        merged.push_back(std::move(layerKeys[j++]));
        continue;
      }
      // The order must match ORDER BY lname, which compares UTF-8 bytes, so the lowercase names
      // are compared in that form. User .htm, .xml and machine .htm, .txt give the user's .htm,
      // then .txt and .xml.
      auto a = Utf8(Lower((*out)[i].name)), b = Utf8(Lower(layerKeys[j].name));
      if (a <= b) {
        if (a == b) ++j;
        merged.push_back(std::move((*out)[i++]));
      } else {
        merged.push_back(std::move(layerKeys[j++]));
      }
    }
    *out = std::move(merged);
  }
  return ERROR_SUCCESS;
}

LONG ListValues(const KeyView& key, std::vector<StoredValue>* out) {
  out->clear();
  // Names met in an earlier layer are skipped, whatever their case, so the machine's value doesn't
  // show behind the user's.
  std::unordered_set<std::wstring> seen;
  std::vector<StoredValue> layerValues;
  for (const Layer& layer : key.layers) {
    if (LONG e = layer.hive->Values(layer.id, &layerValues)) return e;
    for (auto& v : layerValues)
      if (seen.insert(Lower(v.name)).second) out->push_back(std::move(v));
  }
  return ERROR_SUCCESS;
}

LONG KeyInfo(const KeyView& key, KeyEntry* out) {
  if (key.layers.empty()) return ERROR_KEY_DELETED;
  *out = KeyEntry();
  bool first = true;
  for (const Layer& layer : key.layers) {
    KeyEntry entry;
    if (LONG e = layer.hive->GetKey(layer.id, &entry)) return e;
    if (first) *out = entry;
    // Name and class come from the first layer, the time from the newest: 100 and 250 give 250.
    out->mtime = std::max(out->mtime, entry.mtime);
    first = false;
  }
  return ERROR_SUCCESS;
}

LONG RemoveKey(const KeyView& key, bool tree) {
  if (key.classesRoot) return ERROR_ACCESS_DENIED;
  if (!tree) {
    // The layers are all checked before the first delete, so a refusal here leaves them untouched.
    for (const Layer& layer : key.layers) {
      bool any = false;
      if (LONG e = layer.hive->HasChildren(layer.id, &any)) return e;
      if (any) return ERROR_ACCESS_DENIED;
    }
  }
  for (const Layer& layer : key.layers)
    if (LONG e = layer.hive->DeleteKey(layer.id)) return e;
  return key.layers.empty() ? ERROR_FILE_NOT_FOUND : ERROR_SUCCESS;
}

// The view stays usable, since ClearKey keeps the key rows; with no layers this does nothing and
// succeeds.
LONG EmptyKey(const KeyView& key) {
  for (const Layer& layer : key.layers)
    if (LONG e = layer.hive->ClearKey(layer.id)) return e;
  return ERROR_SUCCESS;
}

}  // namespace vl::reg
