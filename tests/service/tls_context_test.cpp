// The HTTPS and WSS listeners' TLS context: TLS 1.2 is the oldest version
// offered, and a client that knows no newer one still gets through.

#include <gtest/gtest.h>
#include <openssl/ssl.h>

#include "service/listeners.h"
#include "temp_folder.h"
#include "web_http/tls_client.h"

namespace vl::testing {
namespace {

// Runs a handshake over a memory pipe between a server made from ctx and a
// client whose newest version is maxVersion; true when both ends finish it.
bool Handshake(SSL_CTX* serverCtx, int maxVersion) {
  SSL_CTX* clientCtx = SSL_CTX_new(TLS_client_method());
  SSL_CTX_set_max_proto_version(clientCtx, maxVersion);
  SSL* server = SSL_new(serverCtx);
  SSL* client = SSL_new(clientCtx);
  BIO *serverBio = nullptr, *clientBio = nullptr;
  BIO_new_bio_pair(&serverBio, 0, &clientBio, 0);
  SSL_set_bio(server, serverBio, serverBio);
  SSL_set_bio(client, clientBio, clientBio);
  SSL_set_accept_state(server);
  SSL_set_connect_state(client);
  bool serverDone = false, clientDone = false, failed = false;
  for (int round = 0; round < 20 && !(serverDone && clientDone) && !failed; ++round) {
    for (auto [ssl, done] : {std::pair{client, &clientDone}, std::pair{server, &serverDone}}) {
      if (*done) continue;
      const int rc = SSL_do_handshake(ssl);
      if (rc == 1) {
        *done = true;
      } else {
        const int err = SSL_get_error(ssl, rc);
        if (err != SSL_ERROR_WANT_READ && err != SSL_ERROR_WANT_WRITE) failed = true;
      }
    }
  }
  SSL_free(client);
  SSL_free(server);
  SSL_CTX_free(clientCtx);
  return serverDone && clientDone && !failed;
}

TEST(ServerTlsContext, OffersTls12AsItsOldestVersion) {
  TempFolder dir;
  ASSERT_TRUE(MakeSelfSignedCert(dir.Path().string()));
  TListenerConfig config;
  config.ssl = true;
  config.sslKey = (dir.Path() / "key.pem").string();
  config.sslCert = (dir.Path() / "cert.pem").string();
  auto ctx = MakeServerTlsContext(config);
  EXPECT_EQ(SSL_CTX_get_min_proto_version(ctx->native_handle()), TLS1_2_VERSION);
  EXPECT_TRUE(Handshake(ctx->native_handle(), TLS1_2_VERSION));
  EXPECT_TRUE(Handshake(ctx->native_handle(), TLS1_3_VERSION));
  EXPECT_FALSE(Handshake(ctx->native_handle(), TLS1_1_VERSION));
}

}  // namespace
}  // namespace vl::testing
