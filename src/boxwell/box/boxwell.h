#pragma once

#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <typeindex>
#include <vector>

#include "boxwell/backend/backend_manager.h"
#include "boxwell/backend/box_name.h"
#include "boxwell/box/box.h"
#include "boxwell/registry/type_registry.h"
#include "boxwell/util/boxwell_error.h"

namespace boxwell {

// The store's entry object: the adapter registry (it is a TypeRegistry), the home folder and the
// open boxes. The app uses the one process-wide instance; tests may make their own.
//
//   auto& store = boxwell::Boxwell::instance();
//   store.initInDocuments();                                 // or store.init("/some/folder")
//   store.registerAdapter(std::make_shared<MemoAdapter>());  // before the first openBox
//   auto& memos = store.openBox<Memo>("memos");              // Box<Memo>&
//   auto& settings = store.openBox("settings");              // untyped: Box<Value>&
//   auto& same = store.box<Memo>("Memos");                   // the open box, synchronous
//
// Box names are lower-cased and are file names: a name that is empty, longer than 255 bytes, "."
// or "..", or holds '/', '\', NUL or another control character is refused with BoxwellError.
// The references handed out stay valid as long as this object lives (also after close).
// Thread-safe: opening the same name from several threads opens the box once.
class Boxwell : public TypeRegistry {
 public:
  Boxwell();
  // Closes every open box (their lock files are deleted).
  ~Boxwell() override;

  // The process-wide entry object, made at first use.
  static Boxwell& instance();

  // Sets the home folder; nothing is created or checked here. The second form makes the store
  // use `ops` for every file-system call (tests inject failures with it).
  void init(const std::string& path);
  void init(const std::string& path, FileOps& ops);
  // init with the user's documents folder: $XDG_DOCUMENTS_DIR, else $HOME/Documents. Returns it.
  std::string initInDocuments();
  std::optional<std::string> homePath() const;
  // Milliseconds since the epoch, for the names of kept corrupt tails (tests fix it).
  void setClock(StorageBackendVm::Clock clock);

  // Opens (or returns the open) box of that name with value type E. Creates the folder and the
  // box file when missing, locks the box against other processes, loads the whole file and cuts a
  // damaged tail. Throws BoxwellError "You need to initialize Boxwell or provide a path to store
  // the box." before init, the value-type error when the box is open with another type, the
  // lock's std::system_error when another process has the box open, and any file or decoding
  // error; the box is not opened then.
  template <class E = Value>
  Box<E>& openBox(const std::string& name) {
    BoxBase& box = openBoxBase(name, std::type_index(typeid(E)), [](std::string n, Boxwell& owner,
                                                                     std::unique_ptr<StorageBackendVm> b) {
      return std::shared_ptr<BoxBase>(std::make_shared<Box<E>>(std::move(n), owner, std::move(b)));
    });
    return static_cast<Box<E>&>(box);
  }

  // The open box of that name, which must have value type E exactly. Throws BoxwellError
  // "Box not found. Did you forget to call Boxwell.openBox()?" when it is not open (also while it
  // is being opened), and "The box \"memos\" is already open and of type Box<Memo>." for another
  // value type.
  template <class E = Value>
  Box<E>& box(const std::string& name) const {
    return static_cast<Box<E>&>(findBox(name, std::type_index(typeid(E))));
  }

  bool isBoxOpen(const std::string& name) const;
  // Takes the name out of the open and opening boxes (run by Box::close).
  void unregisterBox(const std::string& name);
  // The open box under the lower-cased name, or nullptr; no type check (object lists use it).
  BoxBase* getBoxWithoutCheckInternal(const std::string& name) const;
  // Closes the box when it is open here, then deletes its box, compaction and lock files. Throws
  // the lock's error when another process has the box open (its files are left alone).
  void deleteBoxFromDisk(const std::string& name);

 private:
  using BoxFactory = std::function<std::shared_ptr<BoxBase>(std::string, Boxwell&,
                                                            std::unique_ptr<StorageBackendVm>)>;
  BoxBase& openBoxBase(const std::string& name, std::type_index type, const BoxFactory& make);
  BoxBase& findBox(const std::string& name, std::type_index type) const;
  BoxBase& checkType(BoxBase& box, std::type_index type) const;

  mutable std::mutex mutex_;
  std::optional<std::string> homePath_;
  std::optional<BackendManager> manager_;
  StorageBackendVm::Clock clock_;
  std::map<std::string, std::shared_ptr<BoxBase>> openBoxes_;
  std::map<std::string, std::shared_future<void>> pendingOpens_;
  // Closed boxes stay alive so that references and stored objects bound to them stay valid
  // (their operations throw "Box has already been closed.").
  std::vector<std::shared_ptr<BoxBase>> closedBoxes_;
};

}  // namespace boxwell
