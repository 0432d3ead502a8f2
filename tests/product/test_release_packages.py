"""The maker's packages of this build (tests/fixtures/release) against what the product
carries: the SHA-256 digests of src/product/product_settings.h are those of these very
files, so the shipped installer accepts them and nothing else; and the runtime
packages are signed with the maker's certificate kept beside them, issued by the
authority beside it (which the product checks trust as a machine root)."""
import hashlib
import os
import re
import subprocess
import tempfile
import unittest

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
RELEASE = os.path.join(ROOT, "tests", "fixtures", "release")
SETTINGS = os.path.join(ROOT, "src", "product", "product_settings.h")
PACKAGES = {"au.msi": "kAutoUpdatePackageSha256", "tre1.8.0_40full.msi": "kFullPackageSha256",
            "tre1.8.0_40patch.msi": "kPatchPackageSha256"}


def product_constant(name, text):
    found = re.search(r"const char %s\[\] =\s*\"([^\"]*)\";" % name, text)
    return found.group(1) if found else None


def fingerprints(pem_text):
    """The SHA-256 fingerprints of the certificates in `pem_text`."""
    blocks = re.findall(r"-----BEGIN CERTIFICATE-----.*?-----END CERTIFICATE-----", pem_text, re.S)
    return [subprocess.run(["openssl", "x509", "-noout", "-fingerprint", "-sha256"], input=block,
                           capture_output=True, text=True, check=True).stdout for block in blocks]


class ReleasePackages(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        with open(SETTINGS, encoding="utf-8") as f:
            cls.settings = f.read()

    def test_the_product_carries_the_digests_of_the_maker_s_packages(self):
        for name, constant in PACKAGES.items():
            with self.subTest(package=name):
                with open(os.path.join(RELEASE, name), "rb") as f:
                    digest = hashlib.sha256(f.read()).hexdigest()
                self.assertEqual(digest, product_constant(constant, self.settings))

    def test_runtime_packages_carry_the_maker_s_certificate_in_their_signature(self):
        # (The product's pin of this certificate: test_product_exe.)
        with open(os.path.join(RELEASE, "maker-signer.crt")) as f:
            fingerprint = fingerprints(f.read())
        for name in ("tre1.8.0_40full.msi", "tre1.8.0_40patch.msi"):
            with self.subTest(package=name), tempfile.TemporaryDirectory() as work:
                plain = os.path.join(work, "plain.msi")
                with open(os.path.join(RELEASE, name), "rb") as src, open(plain, "wb") as dst:
                    subprocess.run(["xz", "--format=lzma", "-dc"], stdin=src, stdout=dst, check=True)
                signature = os.path.join(work, "signature.der")
                subprocess.run(["osslsigncode", "extract-signature", "-in", plain, "-out", signature],
                               capture_output=True, check=True)
                certificates = subprocess.run(["openssl", "pkcs7", "-inform", "DER", "-in", signature,
                                               "-print_certs"], capture_output=True, text=True, check=True).stdout
                self.assertTrue(set(fingerprint) <= set(fingerprints(certificates)), certificates)
                # And the signature holds, up to the maker's authority.
                verified = subprocess.run(["osslsigncode", "verify", "-in", plain, "-CAfile",
                                           os.path.join(RELEASE, "maker-ca.crt")], capture_output=True, text=True)
                self.assertEqual(0, verified.returncode, verified.stdout + verified.stderr)

if __name__ == "__main__":
    unittest.main()
