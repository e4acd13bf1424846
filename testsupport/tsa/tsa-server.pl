#!/usr/bin/perl
# A local RFC 3161 time-stamping server for the signing tests: answers each
# HTTP POST of a time-stamp query with `openssl ts -reply` (MODE reply), with
# an HTTP error (MODE error), or not at all, holding the connection open
# (MODE silent). Listens on 127.0.0.1 only, on a port the system picks, which
# it writes to DIR/port once it listens; counts queries in DIR/queries; ends
# by itself after LIFETIME seconds.
# Usage: tsa-server.pl MODE DIR LIFETIME   (DIR holds tsa.cnf, see start-tsa.sh)
# By hand over a plain socket: no Debian web server runs a command on a POST
# without a configuration larger than this, and Perl is on every Debian system.
use strict;
use warnings;
use IO::Socket::INET;

my ($mode, $dir, $lifetime) = @ARGV;
die "usage: tsa-server.pl reply|error|silent DIR LIFETIME\n"
  unless defined $lifetime && $mode =~ /^(reply|error|silent)$/ && $lifetime =~ /^[0-9]+$/;
$SIG{ALRM} = sub { exit 0 };
alarm $lifetime;

my $server = IO::Socket::INET->new(LocalAddr => '127.0.0.1', LocalPort => 0, Proto => 'tcp',
                                   Listen => 8, ReuseAddr => 1)
  or die "tsa-server: cannot listen on 127.0.0.1: $!\n";
write_file("$dir/port", $server->sockport . "\n");

my $queries = 0;
my @held;    # silent mode: connections kept open, unanswered
while (my $client = $server->accept) {
  binmode $client;
  my $query = read_request($client);
  next unless defined $query;
  write_file("$dir/queries", ++$queries . "\n");
  if ($mode eq 'silent') {
    push @held, $client;
    next;
  }
  if ($mode eq 'error') {
    respond($client, '500 Internal Server Error', 'text/plain', "time-stamping is down\n");
    next;
  }
  write_file("$dir/query.tsq", $query);
  unlink "$dir/reply.tsr";
  if (system('openssl', 'ts', '-reply', '-config', "$dir/tsa.cnf", '-queryfile', "$dir/query.tsq",
             '-out', "$dir/reply.tsr") == 0 && -s "$dir/reply.tsr") {
    respond($client, '200 OK', 'application/timestamp-reply', read_file("$dir/reply.tsr"));
  } else {
    respond($client, '500 Internal Server Error', 'text/plain', "openssl ts -reply failed\n");
  }
}

# The body of one HTTP request (headers up to a blank line, then
# Content-Length bytes), or undef when the client goes away first.
sub read_request {
  my ($client) = @_;
  my $data = '';
  while ($data !~ /\r\n\r\n/) {
    return undef unless sysread($client, $data, 4096, length $data);
    return undef if length $data > 65536;
  }
  my ($head, $body) = split /\r\n\r\n/, $data, 2;
  my ($length) = $head =~ /^Content-Length:\s*([0-9]+)/mi;
  $length //= 0;
  return undef if $length > 65536;
  while (length $body < $length) {
    return undef unless sysread($client, $body, $length - length $body, length $body);
  }
  return $body;
}

sub respond {
  my ($client, $status, $type, $body) = @_;
  print $client "HTTP/1.1 $status\r\nContent-Type: $type\r\nContent-Length: " . length($body)
    . "\r\nConnection: close\r\n\r\n" . $body;
  close $client;
}

sub write_file {
  my ($path, $bytes) = @_;
  open my $out, '>:raw', "$path.part" or die "tsa-server: $path: $!\n";
  print $out $bytes;
  close $out or die "tsa-server: $path: $!\n";
  rename "$path.part", $path or die "tsa-server: $path: $!\n";
}

sub read_file {
  my ($path) = @_;
  open my $in, '<:raw', $path or die "tsa-server: $path: $!\n";
  local $/;
  return scalar <$in>;
}
