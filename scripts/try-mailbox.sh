#!/usr/bin/env bash
# A throwaway local mailbox to try the e-mail gateway with: Dovecot on
# 127.0.0.1 (IMAP with TLS on 10993, POP3 with TLS on 10995), user "gateway",
# password "try-it", a certificate from a CA made here. Needs root (Dovecot
# hands the mailbox to the user "nobody").
#
#   scripts/try-mailbox.sh start DIR        runs the server in the foreground
#   scripts/try-mailbox.sh send DIR TEXT    delivers a mail with TEXT as its body
set -euo pipefail

cmd=${1:-}
dir=${2:-}
[ -n "$cmd" ] && [ -n "$dir" ] || { sed -n '2,9p' "$0"; exit 2; }
mkdir -p "$dir"
dir=$(cd "$dir" && pwd)

case "$cmd" in
start)
  chmod 755 "$dir"
  if [ ! -f "$dir/ca.pem" ]; then
    (cd "$dir" &&
      openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes \
        -keyout ca.key -out ca.pem -days 30 -subj "/CN=Velmora Try CA" \
        -addext basicConstraints=critical,CA:TRUE 2>/dev/null &&
      openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes \
        -keyout server.key -out server.csr -subj /CN=localhost 2>/dev/null &&
      printf 'subjectAltName=DNS:localhost,IP:127.0.0.1\n' >ext.cnf &&
      openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial \
        -out server.pem -days 30 -extfile ext.cnf 2>/dev/null)
  fi
  mkdir -p "$dir/mail/new" "$dir/mail/cur" "$dir/mail/tmp"
  chown -R nobody:nogroup "$dir/mail"
  echo 'gateway:{PLAIN}try-it::::::' >"$dir/passwd"
  cat >"$dir/dovecot.conf" <<CONF
base_dir = $dir/run
state_dir = $dir/state
log_path = $dir/dovecot.log
instance_name = velmora-try
listen = 127.0.0.1
protocols = imap pop3
ssl = yes
ssl_cert = <$dir/server.pem
ssl_key = <$dir/server.key
disable_plaintext_auth = no
mail_location = maildir:$dir/mail
passdb {
  driver = passwd-file
  args = $dir/passwd
}
userdb {
  driver = static
  args = uid=nobody gid=nogroup
}
service imap-login {
  inet_listener imap {
    port = 0
  }
  inet_listener imaps {
    port = 10993
    ssl = yes
  }
}
service pop3-login {
  inet_listener pop3 {
    port = 0
  }
  inet_listener pop3s {
    port = 10995
    ssl = yes
  }
}
CONF
  echo "Mailbox ready: IMAP 10993 / POP3 10995 with TLS on localhost, user gateway, password try-it."
  echo "Trust its certificate with: --set \"Mail CA file=$dir/ca.pem\""
  exec dovecot -F -c "$dir/dovecot.conf"
  ;;
send)
  text=${3:?the mail body}
  name="$(date +%s).M$$R$RANDOM.velmora-try"
  printf 'From: <desk@localhost>\r\nTo: gateway@localhost\r\nSubject: try\r\nContent-Type: text/plain; charset=utf-8\r\n\r\n%s\r\n' \
    "$text" >"$dir/mail/tmp/$name"
  chown nobody:nogroup "$dir/mail/tmp/$name"
  mv "$dir/mail/tmp/$name" "$dir/mail/new/$name"
  echo "delivered $name"
  ;;
*)
  sed -n '2,9p' "$0"
  exit 2
  ;;
esac
