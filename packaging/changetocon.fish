# fish completion for changetocon(1), installed in a folder fish reads
# completions from (Debian: /usr/share/fish/vendor_completions.d). Keep it
# in step with the bash and zsh completions.

complete -c changetocon -f
complete -c changetocon -n __fish_use_subcommand -l help -s h -d 'print the help and exit'
complete -c changetocon -n __fish_use_subcommand -l version -d 'print the version and exit'
complete -c changetocon -n __fish_use_subcommand -a convert -d 'convert packages into .con, .dat, ... files'
complete -c changetocon -n __fish_use_subcommand -a unpack -d 'write every member and KnitCA1.tar'
complete -c changetocon -n __fish_use_subcommand -a list -d 'show each member, what it is taken as, and the counts'

set -l any '__fish_seen_subcommand_from convert unpack list'
set -l writing '__fish_seen_subcommand_from convert unpack'
complete -c changetocon -n $any -s h -l help -d 'print the help of the command and exit'
complete -c changetocon -n $any -s r -l recursive -d 'take the packages in subfolders of a folder too'
complete -c changetocon -n $any -s v -l verbose -d 'print more'
complete -c changetocon -n $any -s q -l quiet -d 'print less'
complete -c changetocon -n $any -l image-limit -x -a '256M 512M 1G 2G 4G' -d 'fail a package whose archive is larger than SIZE bytes'
# Packages, and folders that hold them.
function __changetocon_packages
    for path in (commandline -ct)*
        if test -d $path
            echo $path/
        else if string match -q -- '*.001' $path
            echo $path
        end
    end
end
complete -c changetocon -n $any -a '(__changetocon_packages)'

complete -c changetocon -n $writing -s o -l output-dir -x -a '(__fish_complete_directories)' -d 'write into DIR'
complete -c changetocon -n $writing -l synchronous -d 'make each file reach the disk before success is reported'
complete -c changetocon -n '__fish_seen_subcommand_from convert' -l no-stitch -d 'write KNIT_DUMU_PARA.p unconverted as .stp'
complete -c changetocon -n '__fish_seen_subcommand_from convert' -l no-speed -d 'write KNIT_SPEED_PARA.p unconverted as .spd'
complete -c changetocon -n '__fish_seen_subcommand_from convert' -s j -l jobs -x -a '1 2 4 8' -d 'convert N packages at a time'
complete -c changetocon -n '__fish_seen_subcommand_from convert unpack list' -l json -d 'print one JSON document instead of lines'
