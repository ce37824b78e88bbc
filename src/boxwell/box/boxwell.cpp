/*
 * Implements the store's entry object: the home path, backend manager and clock, set under one
 * mutex, and the table of open boxes keyed by normalized name. openBoxBase opens each name once:
 * the first caller records a shared future in pendingOpens_, opens the backend and builds the box
 * without holding the lock, then either publishes the box or hands its error to every caller
 * waiting on that future. unregisterBox moves a box from openBoxes_ to closedBoxes_, so references
 * to it stay valid. deleteBoxFromDisk closes an open box before its files are removed.
 */
#include "boxwell/box/boxwell.h"

#include <cstdlib>

#include "boxwell/object/boxwell_list.h"

namespace boxwell {

Boxwell::Boxwell() {
  // The lambda captures this, so every object list it builds refers to this store.
  setObjectListFactory([this](std::string boxName, std::vector<Key> keys) {
    return std::shared_ptr<ObjectList>(
        std::make_shared<BoxwellList>(std::move(boxName), std::move(keys), *this));
  });
}

Boxwell::~Boxwell() {
  // Boxes are copied out under the lock and closed after it is released, because close runs
  // unregisterBox, which takes the same non-recursive mutex and erases from openBoxes_.
  std::vector<std::shared_ptr<BoxBase>> open;
  {
    std::lock_guard lock(mutex_);
    for (auto& [name, box] : openBoxes_) open.push_back(box);
  }
  for (auto& box : open) {
    // An error from one box is swallowed so that the remaining boxes still close and the
    // destructor does not throw.
    try {
      box->close();
    } catch (...) {
    }
  }
}

Boxwell& Boxwell::instance() {
  static Boxwell* store = new Boxwell();  // never destroyed: boxes stay open until the process ends
  return *store;
}

void Boxwell::init(const std::string& path) { init(path, FileOps::system()); }

void Boxwell::init(const std::string& path, FileOps& ops) {
  std::lock_guard lock(mutex_);
  homePath_ = path;
  // Each init replaces the manager; a clock set earlier is passed on, so setClock and init may
  // come in either order.
  manager_.emplace(ops);
  if (clock_) manager_->setClock(clock_);
}

std::string Boxwell::initInDocuments() {
  std::string folder;
  const char* xdg = std::getenv("XDG_DOCUMENTS_DIR");
  const char* home = std::getenv("HOME");
  if (xdg != nullptr && *xdg != '\0') {
    folder = xdg;
  } else if (home != nullptr && *home != '\0') {
    folder = std::string(home) + "/Documents";
  } else {
    throw BoxwellError("Could not find the documents folder: neither XDG_DOCUMENTS_DIR nor HOME is set.");
  }
  init(folder);
  return folder;
}

std::optional<std::string> Boxwell::homePath() const {
  std::lock_guard lock(mutex_);
  return homePath_;
}

void Boxwell::setClock(StorageBackendVm::Clock clock) {
  std::lock_guard lock(mutex_);
  // The clock is kept so that a manager made by a later init gets it too.
  clock_ = clock;
  if (manager_) manager_->setClock(std::move(clock));
}

BoxBase& Boxwell::checkType(BoxBase& box, std::type_index type) const {
  if (box.valueType() != type) {
    throw BoxwellError("The box \"" + box.name() + "\" is already open and of type Box<" +
                       box.valueTypeName() + ">.");
  }
  return box;
}

BoxBase& Boxwell::findBox(const std::string& name, std::type_index type) const {
  std::string lower;
  // A name that fails normalization is treated like a box that is not open, so box() reports "Box
  // not found" rather than the name error.
  try {
    lower = BoxName::normalize(name);
  } catch (const BoxwellError&) {
    lower.clear();
  }
  std::lock_guard lock(mutex_);
  auto it = lower.empty() ? openBoxes_.end() : openBoxes_.find(lower);
  if (it == openBoxes_.end()) {
    throw BoxwellError("Box not found. Did you forget to call Boxwell.openBox()?");
  }
  return checkType(*it->second, type);
}

BoxBase& Boxwell::openBoxBase(const std::string& rawName, std::type_index type,
                              const BoxFactory& make) {
  // Unlike findBox, a bad name throws here; "Memos" and "memos" share one entry.
  std::string name = BoxName::normalize(rawName);
  std::unique_lock lock(mutex_);
  if (auto it = openBoxes_.find(name); it != openBoxes_.end()) return checkType(*it->second, type);
  // Another thread is opening this name. Its future is awaited without the lock; get() rethrows
  // the opener's error. The lookup runs again because the box may have been unregistered before
  // this thread relocked.
  if (auto it = pendingOpens_.find(name); it != pendingOpens_.end()) {
    std::shared_future<void> opening = it->second;
    lock.unlock();
    opening.get();  // the opener's error, for every caller that waited
    lock.lock();
    auto open = openBoxes_.find(name);
    if (open == openBoxes_.end()) {
      throw BoxwellError("Box not found. Did you forget to call Boxwell.openBox()?");
    }
    return checkType(*open->second, type);
  }

  std::promise<void> done;
  // The future is registered before unlocking, so a concurrent caller waits for it and the backend
  // is opened only once.
  pendingOpens_[name] = done.get_future().share();
  std::optional<std::string> home = homePath_;
  // Home and manager are copied so that the slow open runs unlocked; an init made meanwhile does
  // not affect it.
  std::optional<BackendManager> manager = manager_;
  lock.unlock();

  std::shared_ptr<BoxBase> box;
  try {
    if (!manager) manager.emplace(FileOps::system());
    auto backend = manager->open(name, home);
    box = make(name, *this, std::move(backend));
    box->initialize();
  } catch (...) {
    if (box) box->abandon();
    auto error = std::current_exception();
    lock.lock();
    pendingOpens_.erase(name);
    lock.unlock();
    done.set_exception(error);
    throw;
  }
  lock.lock();
  // The box is published and the pending entry erased in one lock hold, so a waiter that relocks
  // finds the box unless it was closed in between.
  openBoxes_[name] = box;
  pendingOpens_.erase(name);
  lock.unlock();
  done.set_value();
  return *box;
}

bool Boxwell::isBoxOpen(const std::string& name) const {
  return getBoxWithoutCheckInternal(name) != nullptr;
}

void Boxwell::unregisterBox(const std::string& name) {
  std::string lower;
  try {
    lower = BoxName::normalize(name);
  } catch (const BoxwellError&) {
    // Names that cannot be normalized were never registered, so there is nothing to remove.
    return;
  }
  std::lock_guard lock(mutex_);
  pendingOpens_.erase(lower);
  if (auto it = openBoxes_.find(lower); it != openBoxes_.end()) {
    // The closed box is kept alive in closedBoxes_ so that references handed out earlier stay
    // valid.
    closedBoxes_.push_back(it->second);
    openBoxes_.erase(it);
  }
}

BoxBase* Boxwell::getBoxWithoutCheckInternal(const std::string& name) const {
  std::string lower;
  try {
    lower = BoxName::normalize(name);
  } catch (const BoxwellError&) {
    return nullptr;
  }
  std::lock_guard lock(mutex_);
  auto it = openBoxes_.find(lower);
  return it == openBoxes_.end() ? nullptr : it->second.get();
}

void Boxwell::deleteBoxFromDisk(const std::string& rawName) {
  std::string name = BoxName::normalize(rawName);
  // The box is closed first, outside the mutex, because close unregisters it.
  if (BoxBase* open = getBoxWithoutCheckInternal(name)) open->close();
  std::optional<std::string> home;
  std::optional<BackendManager> manager;
  {
    std::lock_guard lock(mutex_);
    home = homePath_;
    manager = manager_;
  }
  if (!manager) manager.emplace(FileOps::system());
  manager->deleteBoxFiles(name, home);
}

}  // namespace boxwell
