/*
 * Stores and hands out the three hooks under one mutex; a reader gets its own shared_ptr copy, so
 * a hook swapped out meanwhile stays alive until that reader drops it.
 */
#include "web/http/http_hooks.h"

namespace vl {

namespace {

template <class T>
void Put(std::mutex& lock, std::shared_ptr<T>& slot, std::shared_ptr<T> value) {
  std::lock_guard guard(lock);
  slot = std::move(value);
}

template <class T>
std::shared_ptr<T> Get(std::mutex& lock, const std::shared_ptr<T>& slot) {
  std::lock_guard guard(lock);
  // Copied while the lock is held, because copying a shared_ptr that another thread is assigning
  // is a data race.
  return slot;
}

}  // namespace

void THttpHooks::SetApi(std::shared_ptr<IHttpApi> api) { Put(lock_, api_, std::move(api)); }
void THttpHooks::SetAvatarFiles(std::shared_ptr<IAvatarFiles> avatars) { Put(lock_, avatars_, std::move(avatars)); }
void THttpHooks::SetAdminDownloads(std::shared_ptr<IAdminDownloads> downloads) {
  Put(lock_, downloads_, std::move(downloads));
}
std::shared_ptr<IHttpApi> THttpHooks::Api() const { return Get(lock_, api_); }
std::shared_ptr<IAvatarFiles> THttpHooks::AvatarFiles() const { return Get(lock_, avatars_); }
std::shared_ptr<IAdminDownloads> THttpHooks::AdminDownloads() const { return Get(lock_, downloads_); }

}  // namespace vl
