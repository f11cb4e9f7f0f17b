#!/bin/sh
# The tests' own certificate authority, made with the openssl command:
#
#   testca.sh DIR
#
# DIR/ca.pem          the authority the tests trust (PLATFORM_TLS_CA_FILE)
# DIR/server.*        for localhost and 127.0.0.1, from that authority
# DIR/other.*         for other.example only: a certificate for another name
# DIR/expired.*       for localhost and 127.0.0.1, expired in 2020
# DIR/rogue.*         for localhost and 127.0.0.1, from an authority nobody trusts
# (*.pem the certificate, *.key its key; *.chain.pem the two together.)
set -eu
d=$1
mkdir -p "$d"
cd "$d"
key() { openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out "$1" 2>/dev/null; }

authority() {  # name subject
  key "$1.key"
  openssl req -x509 -new -key "$1.key" -subj "/CN=$2" -days 3650 -sha256 \
    -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign" \
    -out "$1.pem" 2>/dev/null
}

# issue name authority san [startdate enddate]
issue() {
  key "$1.key"
  openssl req -new -key "$1.key" -subj "/CN=$1" -out "$1.csr" 2>/dev/null
  printf 'subjectAltName=%s\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n' "$3" > "$1.ext"
  if [ $# -ge 5 ]; then
    # openssl ca is the one that takes dates in the past.
    mkdir -p "ca-$1"
    : > "ca-$1/index.txt"
    cat > "ca-$1/ca.cnf" <<CNF
[ca]
default_ca = d
[d]
dir = ca-$1
database = \$dir/index.txt
new_certs_dir = \$dir
serial = \$dir/serial
default_md = sha256
policy = p
copy_extensions = none
unique_subject = no
[p]
commonName = supplied
CNF
    echo 1001 > "ca-$1/serial"
    openssl ca -batch -config "ca-$1/ca.cnf" -cert "$2.pem" -keyfile "$2.key" -in "$1.csr" \
      -startdate "$4" -enddate "$5" -extfile "$1.ext" -out "$1.pem" -notext 2>/dev/null
  else
    openssl x509 -req -in "$1.csr" -CA "$2.pem" -CAkey "$2.key" -CAcreateserial -days 825 -sha256 \
      -extfile "$1.ext" -out "$1.pem" 2>/dev/null
  fi
  cat "$1.pem" "$2.pem" > "$1.chain.pem"
  chmod 644 "$1.key"
}

authority ca "Harness Test Authority"
authority rogueca "Unknown Authority"
issue server ca "DNS:localhost,IP:127.0.0.1"
issue other ca "DNS:other.example"
issue expired ca "DNS:localhost,IP:127.0.0.1" 20200101000000Z 20200201000000Z
issue rogue rogueca "DNS:localhost,IP:127.0.0.1"
