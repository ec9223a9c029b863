#!/bin/sh
# The Linux side of pass phrases in Chinese, with the system's openssl and the pass phrase in UTF-8:
#   linux_pass_phrase_keys.sh OPENSSL PASS_PHRASE make FOLDER PROGRAM_FOLDER
#     lays FOLDER with openssl.exe and openssl.cnf from PROGRAM_FOLDER and a key made here, linux.key;
#   linux_pass_phrase_keys.sh OPENSSL PASS_PHRASE open KEY...
#     opens each key made under Wine with the pass phrase, and not with another one.
set -eu
openssl="$1" pass="$2" what="$3"
shift 3
case "$what" in
make)
    folder="$1" program="$2"
    rm -rf "$folder"
    mkdir -p "$folder"
    cp "$program/openssl.exe" "$program/openssl.cnf" "$folder/"
    "$openssl" genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:2048 -aes-256-cbc -pass "pass:$pass" \
        -out "$folder/linux.key"
    ;;
open)
    for key in "$@"; do
        "$openssl" pkey -in "$key" -passin "pass:$pass" -noout
        if "$openssl" pkey -in "$key" -passin "pass:${pass}x" -noout 2>/dev/null; then
            echo "$key opens with another pass phrase"
            exit 1
        fi
        echo "$key opens with the pass phrase in UTF-8"
    done
    ;;
esac
