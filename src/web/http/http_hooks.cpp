#include "web/http/http_hooks.h"

#include <mutex>

namespace vl {

namespace {

struct THooks {
  std::mutex lock;
  std::shared_ptr<IHttpApi> api;
  std::shared_ptr<IAvatarFiles> avatars;
  std::shared_ptr<IAdminDownloads> downloads;
};

THooks& Hooks() {
  static THooks hooks;
  return hooks;
}

template <class T>
void Put(std::shared_ptr<T>& slot, std::shared_ptr<T> value) {
  std::lock_guard lock(Hooks().lock);
  slot = std::move(value);
}

template <class T>
std::shared_ptr<T> Get(const std::shared_ptr<T>& slot) {
  std::lock_guard lock(Hooks().lock);
  return slot;
}

}  // namespace

void SetHttpApi(std::shared_ptr<IHttpApi> api) { Put(Hooks().api, std::move(api)); }
void SetAvatarFiles(std::shared_ptr<IAvatarFiles> avatars) { Put(Hooks().avatars, std::move(avatars)); }
void SetAdminDownloads(std::shared_ptr<IAdminDownloads> downloads) { Put(Hooks().downloads, std::move(downloads)); }
std::shared_ptr<IHttpApi> HttpApi() { return Get(Hooks().api); }
std::shared_ptr<IAvatarFiles> AvatarFiles() { return Get(Hooks().avatars); }
std::shared_ptr<IAdminDownloads> AdminDownloads() { return Get(Hooks().downloads); }

}  // namespace vl
