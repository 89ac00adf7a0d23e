// Runs a command and answers with its exit status and everything it wrote,
// standard output and standard error together.
import { spawn } from 'node:child_process';

export function run(cmd, args) {
  return new Promise((resolve) => {
    const child = spawn(cmd, args);
    let output = '';
    child.stdout.on('data', (d) => (output += d));
    child.stderr.on('data', (d) => (output += d));
    child.on('close', (status) => resolve({ status, output }));
  });
}
