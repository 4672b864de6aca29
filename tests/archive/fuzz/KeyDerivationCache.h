#pragma once
// Included by exactly one source of a fuzz program: it defines OpenSSL's
// PKCS5_PBKDF2_HMAC in the program, which the archive library's calls then reach, and
// answers a derivation asked before from what OpenSSL gave then. The key derivation of
// an AES entry (a thousand HMAC rounds, each with allocations that AddressSanitizer
// tracks) costs more than all the rest of an input; inputs mutated elsewhere than the
// salt ask the same derivations again. OpenSSL still derives every key the first time,
// and a derivation's result depends on nothing but its arguments.

#include <openssl/evp.h>

#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <map>
#include <string>
#include <vector>

extern "C" int PKCS5_PBKDF2_HMAC(const char* pass, int passlen, const unsigned char* salt, int saltlen, int iter,
                                 const EVP_MD* digest, int keylen, unsigned char* out)
{
    using Derive = int (*)(const char*, int, const unsigned char*, int, int, const EVP_MD*, int, unsigned char*);
    static const auto derive = reinterpret_cast<Derive>(::dlsym(RTLD_NEXT, "PKCS5_PBKDF2_HMAC"));
    if (derive == nullptr) std::abort();
    if (pass == nullptr || salt == nullptr || passlen < 0 || saltlen < 0 || keylen <= 0)
        return derive(pass, passlen, salt, saltlen, iter, digest, keylen, out);

    // The arguments as one key; the cache is emptied when it grows large.
    std::string key(reinterpret_cast<const char*>(&iter), sizeof iter);
    key.append(reinterpret_cast<const char*>(&digest), sizeof digest);
    key.append(reinterpret_cast<const char*>(&keylen), sizeof keylen);
    key.append(reinterpret_cast<const char*>(&saltlen), sizeof saltlen);
    key.append(reinterpret_cast<const char*>(salt), static_cast<size_t>(saltlen));
    key.append(pass, static_cast<size_t>(passlen));
    static std::map<std::string, std::vector<unsigned char>> derived;
    if (const auto found = derived.find(key); found != derived.end()) {
        std::memcpy(out, found->second.data(), found->second.size());
        return 1;
    }
    const int ok = derive(pass, passlen, salt, saltlen, iter, digest, keylen, out);
    if (ok != 1) return ok;
    if (derived.size() >= 4096) derived.clear();
    derived.emplace(std::move(key), std::vector<unsigned char>(out, out + keylen));
    return ok;
}
